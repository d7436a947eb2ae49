// The charts of USER_GRAPH blocks as SVG files: a title, axes with ticks,
// labels and titles, one polyline with a marker at each point for every
// series, and a legend. Plain SVG 1.1 text, written by this code alone.
#pragma once

#include <string>
#include <vector>

#include "base/settings.h"

namespace velquar {

class Reporter;

// The SVG text of the chart and the points plotted so far. Each marker
// holds its values in a <title> ("HEADING: x = X, y = Y", %.6g), which a
// browser shows as a tooltip.
std::string chart_svg(const user_graph& graph);

// The default file of chart n: beside the output file, its name without
// the extension and "-chartN.svg" ("ex1.out" gives "ex1-chart1.svg");
// "chartN.svg" without an output file.
std::string default_chart_file_name(const std::string& output_file_name, int number);

// Writes the chart into its file; false when the file cannot be written.
bool write_chart(const user_graph& graph);
// Writes every chart with points that its file does not show yet; a file
// that cannot be written is then a fatal error.
void write_user_graphs(std::vector<user_graph>& graphs, Reporter& report);

// The points that a cell worker's charts gathered, for the main run's.
struct plotted_points {
  std::vector<std::vector<std::vector<chart_point>>> series_of_chart;
};
// The charts of `main` for a cell worker: the same charts without points.
std::vector<user_graph> user_graphs_for_worker(const std::vector<user_graph>& main);
// Moves the worker's points out (its charts keep no points).
void take_plotted_points(std::vector<user_graph>& worker, plotted_points& into);
// Adds a worker's points to the same charts of the main run, after theirs.
void add_plotted_points(std::vector<user_graph>& main, plotted_points& points);

}  // namespace velquar
