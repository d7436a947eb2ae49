// Reader of the SURFACE block.
#pragma once

#include <array>

namespace velquar {

// The options of SURFACE, in the order the reader matches them.
inline constexpr std::array<const char*, 7> SURFACE_OPTIONS = {
    "equilibrate", "equil", "diff", "diffuse_layer", "no_edl", "no_electrostatic", "only_counter_ions"};

struct reading_context;

int read_surface(reading_context& ctx);

}  // namespace velquar
