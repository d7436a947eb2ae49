// The ranges of an inverse model do not depend on the L1 solver's tolerance
// once it is fine enough to tell the problem's numbers apart: the problem of
// examples/inverse.inp (two waters, 3 % uncertainties, six phases among them
// CO2(g)) at the default tolerance, 1e-10, gives the models and ranges it
// gives at 1e-9, and no solve fails its check. At 1e-10 the solver once
// pivoted on entries that were zero but for rounding (the slack of a
// redundant equality), and two range solves failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <velquar/velquar.hpp>

#include "support/mixing_waters.h"

namespace velquar::testing {
namespace {

std::string problem(const std::string& tolerance_line) {
  return MIXING_WATERS + R"(SELECTED_OUTPUT
    -file inverse.sel
    -reset false
INVERSE_MODELING 1
    -solutions 1 2 3
    -uncertainty 0.03
    -range
)" + tolerance_line +
         R"(    -balances
        Ca
        Na
        Cl
        S
        Alkalinity 0.05
    -phases
        Calcite  dissolve
        Gypsum   dissolve
        CO2(g)
        CaX2
        NaX
        Halite
END
)";
}

// The printed models, each a row of numbers (residuals, then value, min
// and max of each water and phase), in a fixed order: the search may find
// the same models in another order.
std::vector<std::vector<double>> models(const Results& r) {
  std::vector<std::vector<double>> rows;
  const Table* t = r.table("inverse.sel");
  if (t == nullptr) return rows;
  for (size_t i = 0; i < t->rows(); ++i) {
    std::vector<double> row;
    for (const Column& c : t->columns) row.push_back(c.numbers.at(i));
    rows.push_back(row);
  }
  // By the fractions and transfers: the residuals' sums depend on the tolerance.
  std::sort(rows.begin(), rows.end(), [](const std::vector<double>& a, const std::vector<double>& b) {
    return std::lexicographical_compare(a.begin() + 3, a.end(), b.begin() + 3, b.end());
  });
  return rows;
}

TEST(InverseRanges, TheDefaultToleranceGivesTheRangesOfAFinerOne) {
  Options options;
  options.output = false;
  const Database db = Database::from_file(std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat");
  const Results fine = run(problem("    -tolerance 1e-9\n"), db, options);
  const Results standard = run(problem(""), db, options);
  for (const Results* r : {&fine, &standard})
    for (const Message& m : r->messages) EXPECT_NE(m.severity, Message::Severity::error) << m.text;

  const auto expected = models(fine), actual = models(standard);
  ASSERT_EQ(expected.size(), 3u);
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    for (size_t j = 3; j < expected[i].size(); ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], 1e-3 * std::fabs(expected[i][j]) + 1e-12)
          << "model " << i << ", column " << j;
}

}  // namespace
}  // namespace velquar::testing
