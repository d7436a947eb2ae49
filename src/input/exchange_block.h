// Reader of the EXCHANGE block.
#pragma once

#include <array>

namespace velquar {

// The options of EXCHANGE.
inline constexpr std::array<const char*, 2> EXCHANGE_OPTIONS = {"equilibrate", "equil"};

struct reading_context;

int read_exchange(reading_context& ctx);

}  // namespace velquar
