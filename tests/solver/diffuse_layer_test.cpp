// The excess factors of a diffuse layer checked against the analytical
// Gouy-Chapman solution of a 1:1 electrolyte, for which the integrand has a
// closed form: with S(x) = n (x + 1/x - 2),
//   g(+1) = 2 (sqrt(XD) - 1) / sqrt(n) * A alpha / F,
//   g(-1) = 2 (1 / sqrt(XD) - 1) / sqrt(n) * A alpha / F,
// and the layer's charge n (g(+1) - g(-1)) balances the surface charge
// sigma A / F with sigma = 4 alpha sqrt(I) sinh(F psi / 2 R T).
#include <gtest/gtest.h>

#include <cmath>

#include "solver/solver.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

constexpr double F = 96493.5;

class DiffuseLayer : public RunFixture {
 protected:
  void SetUp() override {
    read_database(read_case("test.dat"));
    prepare_simulation(run);
    read_input("SOLUTION 1\n  pH 7\n  Na 1\n  Cl 1\nEND\n");
    prepare_simulation(run);
    solver.calc_state = STATE_INITIAL_SOLUTION;
    solver.model.solution = &run.entities.solutions[0];
    ASSERT_EQ(solver.solve(true), TRUE);
    take_output();
    // A pure 1:1 electrolyte of n mol (in 1 kg) of monovalent ions of each
    // sign: every other species is set to nothing.
    for (const species* s : model.species_in_model) {
      if (s->kind != SP_AQUEOUS && s->kind != SP_HYDROGEN_ION) continue;
      model.moles(*s) = 0;
    }
    set_moles("Na+", 1e-3);
    set_moles("Cl-", 1e-3);
    charge.specific_area = 600;
    charge.grams = 0.1;
    charge.layer_integrals = {layer_integral{}, layer_integral{1, 0, 0, 0}, layer_integral{-1, 0, 0, 0}};
  }
  void set_moles(const char* name, double n) {
    for (const species* s : model.species_in_model)
      if (s->name == name) model.moles(*s) = n;
  }
  double scale() const { return charge.specific_area * charge.grams * std::sqrt(2.8895203866499996e-6 * model.temp_k) / F; }
  double g(double z, double xd) {
    diffuse_integrand f{&charge, &charge, z, 0};
    return integrate_g(solver, f, xd);
  }

  Solver& solver = run.solver;
  Model& model = run.solver.model;
  surface_charge charge;
  const double n = 1e-3;
};

TEST_F(DiffuseLayer, ExcessFactorsMatchTheClosedFormOverPotentials) {
  // XD below 1 is a positive surface, above 1 a negative one; 1e-9 makes
  // the integration run over every decade down to the last piece.
  for (double xd : {1e-9, 1e-5, 0.05, 0.3, 0.999, 1.001, 4.0, 50.0}) {
    const double plus = 2 * (std::sqrt(xd) - 1) / std::sqrt(n) * scale();
    const double minus = 2 * (1 / std::sqrt(xd) - 1) / std::sqrt(n) * scale();
    EXPECT_NEAR(g(1, xd), plus, 1e-8 * std::fabs(plus) + 1e-12) << "XD " << xd;
    EXPECT_NEAR(g(-1, xd), minus, 1e-8 * std::fabs(minus) + 1e-12) << "XD " << xd;
  }
}

TEST_F(DiffuseLayer, LayerChargeBalancesTheGouyChapmanSurfaceCharge) {
  const double k = std::sqrt(4.6232326186399994e-5 * model.temp_k);  // 4 alpha
  for (double la_psi : {-3.0, -1.0, -0.01, 0.2, 2.5}) {  // log activity of the potential unknown
    const double xd = std::pow(10.0, -2 * la_psi);
    const double sigma = k * std::sqrt(n) * std::sinh(std::log(10.0) * la_psi);  // [C/m2]
    const double layer = n * (g(1, xd) - g(-1, xd));                            // [eq]
    const double surface = sigma * charge.specific_area * charge.grams / F;    // [eq]
    EXPECT_NEAR(surface + layer, 0, 1e-8 * std::fabs(surface)) << "log activity " << la_psi;
  }
}

TEST_F(DiffuseLayer, ExcessVanishesAsThePotentialVanishes) {
  EXPECT_EQ(g(1, 1.0), 0);
  EXPECT_EQ(g(-1, 1.0), 0);
  double last = std::fabs(g(1, 0.5));
  for (double xd : {0.9, 0.99, 0.999999}) {
    const double now = std::fabs(g(1, xd));
    EXPECT_LT(now, last) << xd;
    last = now;
  }
  EXPECT_LT(last, 1e-5 * std::fabs(g(1, 0.5)));
}

TEST_F(DiffuseLayer, ANegativeIonSumStopsWithTheChargeImbalance) {
  set_moles("Cl-", 0);  // cations only: S(x) < 0 for x < 1
  EXPECT_THROW(g(1, 0.5), Fatal);
  const std::string out = take_output();
  EXPECT_NE(out.find("Negative sum in g_function"), std::string::npos) << out;
  EXPECT_NE(out.find("Solutions must be charge balanced, charge imbalance is 1.000000e-03"), std::string::npos) << out;
}

TEST_F(DiffuseLayer, PolintExtrapolatesAPolynomialExactlyAndRejectsEqualAbscissas) {
  Reporter& report = solver.reporter();
  // y = 3 - 2 h + h^4 through 5 points, 1-based arrays.
  const double xa[] = {0, 1, 1.0 / 9, 1.0 / 81, 1.0 / 729, 1.0 / 6561};
  double ya[6];
  for (int i = 1; i <= 5; ++i) ya[i] = 3 - 2 * xa[i] + std::pow(xa[i], 4);
  double y = 0, dy = 0;
  ASSERT_EQ(polint(xa, ya, 5, 0.0, y, dy, report), OK);
  EXPECT_NEAR(y, 3.0, 1e-13);
  const double same[] = {0, 1, 1, 0.5, 0.25, 0.125};
  EXPECT_THROW(polint(same, ya, 5, 0.0, y, dy, report), Fatal);
}

}  // namespace
}  // namespace velquar::testing
