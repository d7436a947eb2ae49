// Elements whose total falls below MIN_TOTAL (1e-30 mol): an element flushed
// out of a cell, a trace entered in a solution, an exchanger that still holds
// a trace. Each is left out of its calculation (its amount dropped, at most
// MIN_TOTAL), and the run goes on; what takes part keeps its mass.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = fs::path(VELQUAR_TEST_DIR) / "..";

using row = std::map<std::string, double>;
constexpr double STATE_I_EXCH = 2, STATE_REACT = 5, STATE_ADVECT = 7, STATE_TRANSP = 8;

const row* find_row(const std::vector<row>& rows, double state, int soln, int step) {
  for (const row& r : rows)
    if (r.at("state") == state && r.at("soln") == soln && (step < 0 || r.at("step") == step)) return &r;
  return nullptr;
}

// A Na-free Ca water pushed through a column whose exchangers hold Na: Na
// falls about 77 times per shift in the first cell and drops below
// MIN_TOTAL at shift 17. The Na of the column (water and exchangers) at the
// start is what left the last cell plus what the cells hold at the end.
const int COLUMN_CELLS = 10, COLUMN_SHIFTS = 20;
const char* NA_FLUSHED_FROM_EXCHANGER =
    "SOLUTION 0  Na-free water\n  pH 7 charge\n  Ca 0.6\n  Cl 1.2\n"
    "SOLUTION 1-10  Na water of the column\n  pH 7 charge\n  Na 1\n  Cl 1\n"
    "EXCHANGE 1-10\n  -equilibrate 1\n  X 0.0011\n"
    "SELECTED_OUTPUT\n  -file sel\n  -high_precision\n"
    "USER_PUNCH\n  -headings Na_water Na_exchange\n"
    "  10 PUNCH TOT(\"Na\") * TOT(\"water\"), MOL(\"NaX\") * TOT(\"water\")\n"
    "END\n"
    "ADVECTION\n  -cells 10\n  -shifts 20\n  -punch_cells 1-10\n  -punch_frequency 1\nEND\n";

void check_column_na(const std::vector<row>& rows) {
  const row* initial = find_row(rows, STATE_I_EXCH, 1, -1);
  ASSERT_NE(initial, nullptr);
  const double per_cell = initial->at("Na_water") + initial->at("Na_exchange");
  EXPECT_GT(per_cell, 2e-3);
  // Solution 10 leaves at the first shift, the water of cell 10 after shift
  // s at shift s + 1.
  double left = initial->at("Na_water");
  for (int s = 1; s < COLUMN_SHIFTS; ++s) {
    const row* r = find_row(rows, STATE_ADVECT, COLUMN_CELLS, s);
    ASSERT_NE(r, nullptr) << "shift " << s;
    left += r->at("Na_water");
  }
  double held = 0;
  for (int c = 1; c <= COLUMN_CELLS; ++c) {
    const row* r = find_row(rows, STATE_ADVECT, c, COLUMN_SHIFTS);
    ASSERT_NE(r, nullptr) << "cell " << c;
    held += r->at("Na_water") + r->at("Na_exchange");
  }
  // 13 digits of the selected output on about 30 amounts of 1e-3 mol.
  EXPECT_NEAR(left + held, COLUMN_CELLS * per_cell, 1e-13);
  // The first cell: Na was left out once its total fell below 1e-30 mol.
  const row* last = find_row(rows, STATE_ADVECT, 1, COLUMN_SHIFTS);
  EXPECT_EQ(last->at("Na_water"), 0);
  EXPECT_LT(last->at("Na_exchange"), 1e-30);
  const row* kept = find_row(rows, STATE_ADVECT, 1, 16);
  ASSERT_NE(kept, nullptr);
  EXPECT_GT(kept->at("Na_water"), 1e-30);
}

// The transport example for 300 shifts: K is flushed from the exchangers
// and drops below MIN_TOTAL in the cells from shift 141 on.
std::string transport_example_300_shifts() {
  std::string text = file_text(SOURCE / "examples" / "transport.inp");
  const std::string shifts = "-shifts             30\n";
  const size_t at = text.find(shifts);
  if (at == std::string::npos) return "";
  return text.replace(at, shifts.size(), "-shifts             300\n");
}

void check_transport_k(const std::vector<row>& rows) {
  double previous = 1;
  for (int s = 1; s <= 300; ++s) {
    const row* r = find_row(rows, STATE_TRANSP, 10, s);
    ASSERT_NE(r, nullptr) << "shift " << s;
    // Flushed: K falls monotonically; the NaCl water fills the column (the
    // example's selected output has 5 digits).
    if (s > 30) {
      EXPECT_LE(r->at("K"), previous) << "shift " << s;
    }
    if (s > 100) {
      EXPECT_NEAR(r->at("Cl"), 1e-3, 1e-7) << "shift " << s;
    }
    previous = r->at("K");
  }
  EXPECT_EQ(previous, 0);
}

// A trace of Br (1e-31 mol) in an initial solution is left out of it.
const char* BR_TRACE_IN_SOLUTION =
    "SOLUTION 1\n  pH 7 charge\n  Na 1\n  Cl 1\n  Br 1e-28\n"
    "SELECTED_OUTPUT\n  -file sel\n  -high_precision\n  -totals Na Cl Br\nEND\n";

void check_br_solution(const std::vector<row>& rows) {
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("Br"), 0);
  EXPECT_NEAR(rows[0].at("Na"), 1e-3, 1e-15);
  EXPECT_NEAR(rows[0].at("Cl"), 1e-3, 1e-15);
  EXPECT_NEAR(rows[0].at("pH"), 7.0, 0.01);
}

// A batch reaction: an exchanger holding NaX at 1e-35 mol and a reaction of
// 1e-33 mol NaBr. Na and Br are left out; Ca (water and exchanger) keeps
// its mass.
const char* TRACES_IN_BATCH_REACTION =
    "SOLUTION 1\n  pH 7 charge\n  Ca 1\n  Cl 2\n"
    "EXCHANGE 1\n  CaX2 5e-4\n  NaX 1e-35\n"
    "REACTION 1\n  NaBr 1\n  1e-33 moles\n"
    "SELECTED_OUTPUT\n  -file sel\n  -high_precision\n  -totals Na Br Ca\n"
    "USER_PUNCH\n  -headings Ca_all NaX\n"
    "  10 PUNCH (TOT(\"Ca\") + MOL(\"CaX2\")) * TOT(\"water\"), MOL(\"NaX\")\nEND\n";

void check_batch(const std::vector<row>& rows) {
  const row* r = find_row(rows, STATE_REACT, -1, -1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->at("Na"), 0);
  EXPECT_EQ(r->at("Br"), 0);
  EXPECT_LT(r->at("NaX"), 1e-30);  // MOL() of a species not in the model: 1e-99
  // To the convergence tolerance of the mass balance (1e-8 relative).
  EXPECT_NEAR(r->at("Ca_all"), 1.5e-3, 1.5e-11);
}

// Reaction steps of 1e-33, 1e-27 and 1e-3 mol NaBr: the model of a step is
// kept for the next only when the same elements take part, so Br, left out
// of the first step, is counted in full in the others.
const char* TRACE_THEN_AMOUNTS_IN_REACTION_STEPS =
    "SOLUTION 1\n  pH 7 charge\n  Na 1\n  Cl 1\n"
    "REACTION 1\n  NaBr 1\n  1e-33 1e-27 1e-3 moles\n"
    "SELECTED_OUTPUT\n  -file sel\n  -high_precision\n  -totals Na Br\nEND\n";

void check_reaction_steps(const std::vector<row>& rows) {
  std::vector<const row*> steps;
  for (const row& r : rows)
    if (r.at("state") == STATE_REACT) steps.push_back(&r);
  ASSERT_EQ(steps.size(), 3u);
  const double br[] = {0, 1e-27, 1e-3};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(steps[i]->at("Br"), br[i], 1e-8 * br[i]) << "step " << i + 1;
    EXPECT_NEAR(steps[i]->at("Na"), 1e-3 + br[i], 1e-8 * (1e-3 + br[i])) << "step " << i + 1;
  }
}

struct TraceCase {
  const char* name;
  std::function<std::string()> input;
  std::function<void(const std::vector<row>&)> check;
};

void PrintTo(const TraceCase& c, std::ostream* os) { *os << c.name; }

class TraceElements : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TraceElements, AreLeftOutAndTheRunGoesOn) {
  const TraceCase& c = GetParam();
  const std::string input = c.input();
  ASSERT_FALSE(input.empty());
  Scratch s;
  s.write("in", input);
  RunResult r = s.run({"in", "in.out", (SOURCE / "database" / "velquar.dat").string()});
  const std::string out = s.read("in.out");
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_EQ(out.find("has not converged"), std::string::npos) << out;
  const std::string sel = s.exists("sel") ? s.read("sel") : s.read("transport.sel");
  c.check(read_selected_output(sel));
}

INSTANTIATE_TEST_SUITE_P(
    BelowMinTotal, TraceElements,
    ::testing::Values(TraceCase{"NaFlushedFromExchanger", [] { return std::string(NA_FLUSHED_FROM_EXCHANGER); },
                                check_column_na},
                      TraceCase{"TransportExample300Shifts", transport_example_300_shifts, check_transport_k},
                      TraceCase{"BrTraceInSolution", [] { return std::string(BR_TRACE_IN_SOLUTION); },
                                check_br_solution},
                      TraceCase{"TracesInBatchReaction", [] { return std::string(TRACES_IN_BATCH_REACTION); },
                                check_batch},
                      TraceCase{"TraceThenAmountsInReactionSteps",
                                [] { return std::string(TRACE_THEN_AMOUNTS_IN_REACTION_STEPS); },
                                check_reaction_steps}),
    [](const ::testing::TestParamInfo<TraceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquar::testing
