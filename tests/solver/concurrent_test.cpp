// Calculations that share one prepared database: solutions speciated on
// several threads at once give the serial results bit for bit.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "solver/solver.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// What a speciation gives, in the order of the model's species.
struct speciation_result {
  int converged = FALSE;
  int iterations = 0;
  std::vector<double> values;
  std::string errors;
  bool operator==(const speciation_result&) const = default;
};

speciation_result speciate(const ChemDatabase& db, const llnl_parameters& llnl, const knobs& settings,
                           const solution& input) {
  CollectingReporter reporter;
  Solver solver(db, llnl, reporter);
  solver.knob = settings;
  solver.calc_state = STATE_INITIAL_SOLUTION;
  solution own = input;  // the calculation converts the units of its own copy
  solver.model.solution = &own;
  speciation_result r;
  r.converged = solver.solve(true);
  if (report_unconverged(solver) == FALSE) r.converged = FALSE;
  total_species(solver);
  const Model& m = solver.model;
  r.iterations = m.iterations;
  r.values = {m.ph, m.pe, m.mu_x, m.mass_water_aq, m.total_alkalinity, m.cb};
  for (const species* s : m.species_in_model) {
    r.values.push_back(m.log_molality(*s));
    r.values.push_back(m.log_activity(*s));
  }
  r.errors = reporter.errors;
  return r;
}

class Concurrent : public RunFixture {
 protected:
  void SetUp() override {
    read_database(read_case("test.dat"));
    read_input(
        "SOLUTION 1\n pH 7.3\n Ca 2\n Na 1 charge\n Cl 3\n Alkalinity 2\n S(6) 0.5\n"
        "SOLUTION 2\n pH 4 charge\n Cl 0.1\nSOLUTION 3\n units mmol/kgw\n pH 8.22\n pe 8.45\n Ca 10.66\n"
        " Na 485 charge\n Cl 565.8\n Alkalinity 2.406\n S(6) 29.26\n"
        "SOLUTION 4\n temp 60\n pH 6.5\n pe 2\n Fe 0.1\n C 5 CO2(g) -1.5\n Ca 1\n Cl 2 charge\nEND\n");
    prepare_simulation(run);
  }
};

TEST_F(Concurrent, SolutionsSpeciatedOnTwoThreadsAtOnceGiveTheSerialResults) {
  const ChemDatabase& db = run.db;
  std::vector<speciation_result> serial;
  for (const auto& s : run.entities.solutions) serial.push_back(speciate(db, run.llnl, run.settings.knob, *s));
  ASSERT_EQ(serial.size(), 4u);
  for (const speciation_result& r : serial) ASSERT_EQ(r.converged, TRUE) << r.errors;

  // Each thread goes through the solutions in its own order, many times, so
  // that calculations of different solutions overlap.
  constexpr int ROUNDS = 25;
  std::vector<std::vector<speciation_result>> found(2);
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < ROUNDS; ++round)
        for (size_t k = 0; k < serial.size(); ++k) {
          size_t i = t == 0 ? k : serial.size() - 1 - k;
          found[static_cast<size_t>(t)].push_back(speciate(db, run.llnl, run.settings.knob, run.entities.solutions[i]));
        }
    });
  for (std::thread& th : threads) th.join();

  for (int t = 0; t < 2; ++t)
    for (size_t n = 0; n < found[static_cast<size_t>(t)].size(); ++n) {
      size_t k = n % serial.size();
      size_t i = t == 0 ? k : serial.size() - 1 - k;
      EXPECT_TRUE(found[static_cast<size_t>(t)][n] == serial[i]) << "thread " << t << ", solution " << i + 1;
    }
}

}  // namespace
}  // namespace velquar::testing
