// USER_GRAPH charts: the SVG text for any chart (well-formed, every point
// inside the frame), and the command drawing the example charts, with the
// points of the calculation, the same for any number of threads, the
// messages of faulty blocks and the files of a run that stops.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <regex>
#include <sstream>

#include <velquar/velquar.hpp>

#include "base/reporter.h"
#include "output/chart.h"
#include "output/outside_tools.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = fs::path(VELQUAR_TEST_DIR) / "..";
const std::string BUNDLED = (SOURCE / "database" / "velquar.dat").string();

// A marker of the chart: its place and the values in its title.
struct marker {
  std::string series;
  double cx = 0, cy = 0, x = 0, y = 0;
};

std::vector<marker> markers(const std::string& svg) {
  static const std::regex circle(
      R"re(<circle cx="([^"]*)" cy="([^"]*)" r="[^"]*" stroke="none"><title>([^<]*): x = ([^,]*), y = ([^<]*)</title></circle>)re");
  std::vector<marker> out;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), circle); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    out.push_back({m[3], std::stod(m[1]), std::stod(m[2]), std::stod(m[4]), std::stod(m[5])});
  }
  return out;
}

std::map<std::string, std::vector<marker>> by_series(const std::vector<marker>& all) {
  std::map<std::string, std::vector<marker>> out;
  for (const marker& m : all) out[m.series].push_back(m);
  return out;
}

// ---------------------------------------------------------------- the SVG text

struct chart_case {
  const char* name;
  user_graph graph;
  size_t finite_points;
};

user_graph graph_of(std::string title, std::vector<std::string> headings,
                    std::vector<std::vector<chart_point>> series) {
  user_graph g;
  g.title = std::move(title);
  g.x_title = "x <axis>";
  g.y_title = "y & \"more\"";
  g.headings = std::move(headings);
  g.series = std::move(series);
  return g;
}

class ChartText : public ::testing::TestWithParam<chart_case> {};

TEST_P(ChartText, IsWellFormedWithEveryFinitePointInsideTheFrame) {
  const chart_case& c = GetParam();
  const std::string svg = chart_svg(c.graph);
  EXPECT_EQ(xml_fault(svg), "") << svg;
  const std::vector<marker> all = markers(svg);
  EXPECT_EQ(all.size(), c.finite_points);
  for (const marker& m : all) {
    EXPECT_GE(m.cx, 80 - 1e-9);
    EXPECT_LE(m.cx, 540 + 1e-9);
    EXPECT_GE(m.cy, 50 - 1e-9);
    EXPECT_LE(m.cy, 420 + 1e-9);
  }
  // One legend entry for each series, named or not.
  const size_t series = std::max(c.graph.headings.size(), c.graph.series.size());
  const std::string legend = svg.substr(svg.find("<g class=\"legend\">"));
  size_t entries = 0;
  for (size_t at = legend.find("<text"); at != std::string::npos; at = legend.find("<text", at + 1)) ++entries;
  EXPECT_EQ(entries, series);
}

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Charts, ChartText,
    ::testing::Values(
        chart_case{"no_points", graph_of("Nothing yet", {"a", "b"}, {}), 0},
        chart_case{"one_point", graph_of("One", {"a"}, {{{2, 3}}}), 1},
        chart_case{"equal_values", graph_of("Flat", {"a"}, {{{1, 0}, {1, 0}, {1, 0}}}), 3},
        chart_case{"not_finite_left_out", graph_of("Gaps", {"a"}, {{{0, 1}, {NaN, 2}, {1, INF}, {2, -INF}, {3, 4}}}), 2},
        chart_case{"extreme_values", graph_of("Far", {"a"}, {{{-1e308, 1e-300}, {1e308, -1e308}}}), 2},
        chart_case{"tiny_range", graph_of("Near", {"a"}, {{{1, 1}, {1 + 1e-15, 1 + 2e-15}}}), 2},
        chart_case{"series_without_headings", graph_of("More", {"a"}, {{{0, 0}}, {{1, 1}}, {{2, 2}}}), 3},
        chart_case{"hostile_texts",
                   graph_of("<b>&amp; \"q\" 'a' \x01\x7f \xff\xfe \xc3\x28 \xed\xa0\x80 caf\xc3\xa9 </svg>",
                            {"</g>", "&", "x\ty"}, {{{0, 0}}, {{1, 1}}, {{2, 2}}}),
                   3}),
    [](const ::testing::TestParamInfo<chart_case>& info) { return std::string(info.param.name); });

TEST(ChartText, KeepsValidUtf8AndReplacesTheRest) {
  const std::string svg = chart_svg(graph_of("caf\xc3\xa9 \xff 10\xc2\xb0" "C", {}, {}));
  EXPECT_NE(svg.find("<title>caf\xc3\xa9 ? 10\xc2\xb0" "C</title>"), std::string::npos) << svg;
}

TEST(ChartText, DefaultFileIsBesideTheOutputFile) {
  EXPECT_EQ(default_chart_file_name("ex1.out", 1), "ex1-chart1.svg");
  EXPECT_EQ(default_chart_file_name("runs/ex1.txt", 2), "runs/ex1-chart2.svg");
  EXPECT_EQ(default_chart_file_name("runs.d/result", 1), "runs.d/result-chart1.svg");
  EXPECT_EQ(default_chart_file_name(".out", 1), ".out-chart1.svg");
  EXPECT_EQ(default_chart_file_name("", 3), "chart3.svg");
}

TEST(ChartFiles, AChartThatCannotBeWrittenStopsTheRunAfterTheOthersAreWritten) {
  Scratch scratch;
  std::vector<user_graph> graphs(3);
  for (user_graph& g : graphs) g.series = {{{1, 2}}};
  graphs[0].file_name = (scratch.dir() / "no" / "folder.svg").string();
  graphs[1].file_name = (scratch.dir() / "b.svg").string();
  graphs[2].file_name = (scratch.dir() / "c.svg").string();
  graphs[0].unsaved = graphs[1].unsaved = true;  // c.svg shows its points already
  CollectingReporter report;
  EXPECT_THROW(write_user_graphs(graphs, report), Fatal);
  EXPECT_NE(report.errors.find("Can't write file, " + graphs[0].file_name + "."), std::string::npos);
  EXPECT_EQ(markers(scratch.read("b.svg")).size(), 1u);
  EXPECT_FALSE(scratch.exists("c.svg"));
  EXPECT_FALSE(graphs[1].unsaved);
}

// ---------------------------------------------------------------- the command

RunResult run_example(Scratch& scratch, const std::string& name, std::vector<std::string> extra = {}) {
  scratch.write(name + ".inp", file_text(SOURCE / "examples" / (name + ".inp")));
  std::vector<std::string> args = std::move(extra);
  for (const std::string& a : {name + ".inp", name + ".out", BUNDLED}) args.push_back(a);
  return scratch.run(args);
}

TEST(ChartCommand, TitrationExampleDrawsEachStepAndTheStartingWater) {
  Scratch scratch;
  RunResult r = run_example(scratch, "titration_chart");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  const std::string svg = scratch.read("titration_chart-chart1.svg");
  ASSERT_EQ(xml_fault(svg), "");
  EXPECT_NE(svg.find("<title>Titration of a bicarbonate groundwater with HCl</title>"), std::string::npos);
  EXPECT_NE(svg.find(">HCl added [mmol]</text>"), std::string::npos);
  auto series = by_series(markers(svg));
  ASSERT_EQ(series.size(), 2u);
  const std::vector<marker>& ph = series["pH"];
  ASSERT_EQ(ph.size(), 11u);  // the initial solution and ten steps
  EXPECT_EQ(ph[0].x, 0);
  EXPECT_NEAR(ph[0].y, 7.6, 1e-5);
  EXPECT_NEAR(ph[8].x, 4, 1e-9);
  EXPECT_NEAR(ph[8].y, 4.36308, 1e-5);  // the alkalinity is used up
  ASSERT_EQ(series["Alkalinity"].size(), 11u);
  EXPECT_NEAR(series["Alkalinity"][0].y, 4, 1e-5);
  // The polyline goes through the markers from left to right.
  for (size_t i = 1; i < ph.size(); ++i) EXPECT_GT(ph[i].cx, ph[i - 1].cx);
}

TEST(ChartCommand, TransportExampleDrawsTheBreakthroughOnAnyNumberOfThreads) {
  Scratch one, four;
  ASSERT_EQ(run_example(one, "transport_chart", {"--threads", "1"}).exit_code, 0);
  RunResult r = run_example(four, "transport_chart", {"--threads", "4"});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  const std::string svg = four.read("transport_chart-chart1.svg");
  EXPECT_EQ(svg, one.read("transport_chart-chart1.svg"));
  ASSERT_EQ(xml_fault(svg), "");
  auto series = by_series(markers(svg));
  ASSERT_EQ(series.size(), 5u);
  for (const char* name : {"Na", "K", "Mg", "Ca", "Cl"}) EXPECT_EQ(series[name].size(), 31u) << name;  // shifts 0 to 30
  EXPECT_NEAR(series["Na"].back().x, 3, 1e-12);
  EXPECT_NEAR(series["Na"].back().y, 0.98625, 1e-4);  // transport.expected: 9.8625e-04 mol/kgw
  EXPECT_NEAR(series["Ca"].front().y, 0.62613, 1e-4);
}

TEST(ChartCommand, PythonReadsTheChartsAsXml) {
  if (!python_imports("xml.etree.ElementTree")) GTEST_SKIP() << DEBIAN_PYTHON << " cannot import xml.etree";
  Scratch scratch;
  ASSERT_EQ(run_example(scratch, "transport_chart").exit_code, 0);
  ASSERT_EQ(run_example(scratch, "titration_chart").exit_code, 0);
  PythonResult p = run_python(scratch, R"py(
import xml.etree.ElementTree as ET
ns = {"svg": "http://www.w3.org/2000/svg"}
for name, series, points in (("transport_chart-chart1.svg", 5, 31), ("titration_chart-chart1.svg", 2, 11)):
    root = ET.parse(name).getroot()
    assert root.tag == "{http://www.w3.org/2000/svg}svg", root.tag
    groups = root.findall("svg:g[@class='series']", ns)
    assert len(groups) == series, (name, len(groups))
    for g in groups:
        assert len(g.findall("svg:polyline", ns)) == 1
        assert len(g.findall("svg:circle", ns)) == points, (name, g.find("svg:title", ns).text)
print("ok")
)py");
  EXPECT_EQ(p.exit_code, 0) << p.output;
  EXPECT_EQ(p.output, "ok\n");
}

const char* WATER = R"(SOLUTION 1
    pH 7 charge
    Na 1
    Cl 1
)";

struct fault_case {
  const char* name;
  std::string input;
  std::string message;
  int exit_code;
};

class ChartFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(ChartFault, IsReportedWithItsMessage) {
  const fault_case& c = GetParam();
  Scratch scratch;
  scratch.write("in.inp", c.input);
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
  EXPECT_NE(r.screen.find(c.message), std::string::npos) << r.screen;
}

INSTANTIATE_TEST_SUITE_P(
    Charts, ChartFault,
    ::testing::Values(
        fault_case{"unknown_option", std::string("USER_GRAPH\n    -axis_scale x_axis 0 1\n") + WATER + "END\n",
                   "Unknown option.", 1},
        fault_case{"basic_error",
                   std::string("USER_GRAPH 2\n    -initial_solutions\n    10 PLOT_XY 1\n") + WATER + "END\n",
                   "Fatal Basic error in USER_GRAPH 2.", 1},
        fault_case{"plot_outside_a_chart",
                   std::string("SELECTED_OUTPUT\nUSER_PUNCH\n    10 PLOT_XY 1, 2\n") + WATER + "END\n",
                   "Statement PLOT_XY is not available here.", 1},
        fault_case{"two_charts_one_file",
                   std::string("USER_GRAPH 1\n    -file a.svg\nUSER_GRAPH 2\n    -file ./a.svg\n") + WATER + "END\n",
                   "USER_GRAPH 1 writes the file ./a.svg already.", 1},
        fault_case{"default_name_taken",
                   std::string("USER_GRAPH 1\nUSER_GRAPH 2\n    -file in-chart1.svg\n") + WATER + "END\n",
                   "USER_GRAPH 1 and USER_GRAPH 2 would write the same file, in-chart1.svg.", 1},
        fault_case{"file_cannot_be_written", std::string("USER_GRAPH\n    -file no/such/folder/c.svg\n") + WATER + "END\n",
                   "Can't open file, no/such/folder/c.svg.", 1},
        fault_case{"three_axis_titles", std::string("USER_GRAPH\n    -axis_titles x y z\n") + WATER + "END\n",
                   "Expected at most two axis titles, x and y.", 1}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

TEST(ChartCommand, ChartIsWrittenAtTheEndOfEachSimulationAndKeepsItsPointsWhenChanged) {
  Scratch scratch;
  // Simulation 2 changes the chart's title and program and keeps the points
  // of simulation 1; simulation 3 stops the run with an error.
  scratch.write("in.inp", std::string(WATER) + R"(USER_GRAPH 1 First title
    -headings pH
    10 PLOT_XY STEP_NO, -LA("H+")
REACTION 1
    NaOH 1
    1 mmol in 2 steps
END
USER_GRAPH 1 Second title
    10 PLOT_XY 10 + STEP_NO, -LA("H+")
USE solution 1
REACTION 1
    HCl 1
    1 mmol in 3 steps
END
USER_GRAPH 1
    10 PLOT_XY STEP_NO
USE solution 1
REACTION 1
    HCl 1
    1 mmol
END
)");
  RunResult r = scratch.run({"in.inp", "in.out", BUNDLED});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.screen.find("Fatal Basic error in USER_GRAPH 1."), std::string::npos) << r.screen;
  const std::string svg = scratch.read("in-chart1.svg");
  ASSERT_EQ(xml_fault(svg), "");
  EXPECT_NE(svg.find("<title>Second title</title>"), std::string::npos);
  auto pH = by_series(markers(svg))["pH"];
  ASSERT_EQ(pH.size(), 5u);
  EXPECT_EQ(pH[1].x, 2);
  EXPECT_GT(pH[1].y, 7);  // NaOH added
  EXPECT_EQ(pH[2].x, 11);
}

TEST(ChartCommand, TheLibraryDrawsNoChart) {
  Scratch scratch;
  const std::filesystem::path before = fs::current_path();
  fs::current_path(scratch.dir());
  Results r = run(file_text(SOURCE / "examples" / "titration_chart.inp"), Database::from_file(BUNDLED));
  fs::current_path(before);
  EXPECT_FALSE(r.stopped);
  EXPECT_TRUE(fs::is_empty(scratch.dir()));
  ASSERT_NE(r.table("titration_chart.sel"), nullptr);
}

}  // namespace
}  // namespace velquar::testing
