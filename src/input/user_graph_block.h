// Reader of the USER_GRAPH block: a chart and the BASIC program that plots
// its points.
#pragma once

#include <array>

namespace velquar {

// The options of the block, as the reader matches them.
inline constexpr std::array<const char*, 9> USER_GRAPH_OPTIONS = {
    "start", "end", "heading", "headings", "chart_title", "axis_titles", "file", "initial_solutions", "active"};

struct reading_context;

// USER_GRAPH [n] [title]: defines chart n (1 when not given) or changes the
// options that the block gives of a chart already defined; its points stay.
int read_user_graph(reading_context& ctx);

}  // namespace velquar
