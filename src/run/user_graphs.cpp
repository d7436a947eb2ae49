#include "run/user_graphs.h"

#include <algorithm>

#include "base/cformat.h"
#include "output/chart.h"
#include "output/clean_table.h"
#include "run/run.h"

namespace velquar {

namespace {

// A chart's program sees the run as USER_PUNCH does; PLOT_XY adds points to
// the chart, and PUNCH writes nothing.
class graph_host : public run_host {
 public:
  graph_host(Run& run, user_graph& graph) : run_host(run), graph_(graph) {}

  bool punch_open() override { return false; }

  void plot_xy(double x, std::span<const double> y) override {
    if (graph_.series.size() < y.size()) graph_.series.resize(y.size());
    for (size_t i = 0; i < y.size(); ++i) graph_.series[i].push_back(chart_point{x, y[i]});
    graph_.unsaved = true;
  }

 private:
  user_graph& graph_;
};

bool plots_state(const user_graph& graph, int state) {
  if (state >= STATE_INITIAL_SOLUTION && state <= STATE_INITIAL_GAS) return graph.initial_solutions;
  return state == STATE_REACTION || state == STATE_ADVECTION || state == STATE_TRANSPORT;
}

}  // namespace

void begin_user_graphs(Run& run) {
  if (run.settings.files_in_memory) return;
  std::vector<user_graph>& graphs = run.settings.user_graphs;
  for (user_graph& g : graphs) {
    if (!g.file_given) g.file_name = default_chart_file_name(run.output_file_name, g.number);
  }
  for (user_graph& g : graphs) {
    if (g.file_name == g.written_file) continue;
    const user_graph* shared = nullptr;
    for (const user_graph& other : graphs)
      if (&other != &g && plain_file_name(other.file_name) == plain_file_name(g.file_name)) shared = &other;
    if (shared != nullptr) {
      run.driver.input_error(c_format("USER_GRAPH %d and USER_GRAPH %d would write the same file, %s.",
                                      std::min(g.number, shared->number), std::max(g.number, shared->number),
                                      g.file_name.c_str()));
      continue;
    }
    if (write_chart(g)) {
      g.written_file = g.file_name;
      g.unsaved = false;
    } else {
      run.driver.input_error(c_format("Can't open file, %s.", g.file_name.c_str()));
    }
  }
}

void run_user_graphs(Run& run) {
  if (run.settings.files_in_memory) return;
  const int state = run.driver.calc_state;
  for (user_graph& g : run.settings.user_graphs) {
    if (!g.active || !plots_state(g, state)) continue;
    auto program = run.basic.user_graph_programs.find(g.number);
    if (program == run.basic.user_graph_programs.end() || program->second.commands.empty()) continue;
    stored_program& p = program->second;
    graph_host host(run, g);
    const basic::basic_keywords& keywords = run_keywords(run, host);
    const std::string message = c_format("Fatal Basic error in USER_GRAPH %d.", g.number);
    if (p.newly_defined) {
      if (basic::compile_basic_program(p.commands, p.program, keywords, host) != 0)
        run.driver.report_error(message, FATAL);
      p.newly_defined = false;
    }
    if (basic::run_basic_program("run", p.program, keywords, host) != 0) run.driver.report_error(message, FATAL);
  }
}

}  // namespace velquar
