// The conservation test of a converged result: each total must have changed
// by what its pure phases gave up since the start of the calculation, and
// the mass of water must be positive and finite. A result whose residuals
// are small against totals that drifted (2373 kg of water, 135 mol of Ca
// from seawater) is rejected and the first such total named.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "solver/solver.h"

namespace velquar::testing {
namespace {

// Ca (0), H (1), O (2) totals; Gypsum (3) a pure phase feeding Ca, H and O;
// a gas (4) feeding C (5).
Model gypsum_model() {
  Model model;
  auto add = [&](int kind, const char* name, double moles) {
    auto u = std::make_unique<unknown>();
    u->kind = kind;
    u->description = name;
    u->moles = moles;
    u->number = static_cast<int>(model.unknowns.size());
    model.unknowns.push_back(std::move(u));
  };
  add(UNKNOWN_MASS_BALANCE, "Ca", 0.02);
  add(UNKNOWN_MASS_HYDROGEN, "H(0)", 111.0);
  add(UNKNOWN_MASS_OXYGEN, "O(-2)", 55.5);
  add(UNKNOWN_PURE_PHASE, "Gypsum", 0.0);
  add(UNKNOWN_GAS_MOLES, "Pressure", 0.1);
  add(UNKNOWN_MASS_BALANCE, "C", 0.003);
  // CaSO4:2H2O: the S row is left out, as though not in the model.
  model.delta_sums = {{3, 0, 1.0}, {3, 1, 4.0}, {3, 2, 6.0}, {4, 5, 1.0}};
  model.mass_water_aq = 1.0;
  return model;
}

// Gypsum precipitates `amount` [mol]: the phase's moles rise, its elements'
// totals fall by their coefficients.
void precipitate(Model& model, double amount) {
  model.unknowns[3]->moles += amount;
  model.unknowns[0]->moles -= amount;
  model.unknowns[1]->moles -= 4 * amount;
  model.unknowns[2]->moles -= 6 * amount;
}

TEST(Balance, ResultThatKeepsWhatWentInPasses) {
  Model model = gypsum_model();
  const unknown_amounts_at_start before = unknown_amounts(model);
  precipitate(model, 0.015);
  // The gas row's total follows the pressures, not the delta sums.
  model.unknowns[5]->moles += 0.002;
  // Rounding far below the tolerance.
  model.unknowns[0]->moles *= 1 + 1e-12;
  EXPECT_EQ(unbalanced_total(model, before, BALANCE_TOLERANCE), "");
}

TEST(Balance, DriftedTotalIsNamed) {
  struct drift {
    const char* name;
    size_t row;
    double factor;
    std::string expected;
  };
  const drift cases[] = {
      {"calcium grown 6700 times", 0, 6700.0, "Ca"},
      {"water grown with its oxygen", 2, 2373.0, "O(-2)"},
      {"hydrogen off by 1e-5", 1, 1 + 1e-5, "H(0)"},
  };
  for (const drift& c : cases) {
    SCOPED_TRACE(c.name);
    Model model = gypsum_model();
    const unknown_amounts_at_start before = unknown_amounts(model);
    precipitate(model, 0.015);
    model.unknowns[c.row]->moles *= c.factor;
    EXPECT_EQ(unbalanced_total(model, before, BALANCE_TOLERANCE), c.expected);
  }
}

TEST(Balance, PhaseThatGrewWithoutTakingFromTheTotalsIsCaught) {
  Model model = gypsum_model();
  const unknown_amounts_at_start before = unknown_amounts(model);
  model.unknowns[3]->moles = 66.0;  // 66 mol of gypsum out of 0.02 mol of Ca
  EXPECT_EQ(unbalanced_total(model, before, BALANCE_TOLERANCE), "Ca");
}

TEST(Balance, MassOfWaterMustBePositiveAndFinite) {
  for (double water : {0.0, -0.5, std::nan(""), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(water);
    Model model = gypsum_model();
    const unknown_amounts_at_start before = unknown_amounts(model);
    model.mass_water_aq = water;
    EXPECT_EQ(unbalanced_total(model, before, BALANCE_TOLERANCE), "the mass of water");
  }
}

TEST(Balance, UnknownsOfAnotherModelAreNotCompared) {
  Model model = gypsum_model();
  const unknown_amounts_at_start before = unknown_amounts(model);
  model.unknowns[0]->moles = 135.0;
  model.unknowns[3]->kind = UNKNOWN_SS_MOLES;  // rebuilt with other unknowns
  EXPECT_EQ(unbalanced_total(model, before, BALANCE_TOLERANCE), "");
}

TEST(Balance, NonFiniteTotalIsUnbalanced) {
  Model model = gypsum_model();
  const unknown_amounts_at_start before = unknown_amounts(model);
  model.unknowns[0]->moles = std::nan("");
  EXPECT_EQ(unbalanced_total(model, before, BALANCE_TOLERANCE), "Ca");
}

}  // namespace
}  // namespace velquar::testing
