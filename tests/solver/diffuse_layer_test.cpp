// The excess factors of a diffuse layer checked against the analytical
// Gouy-Chapman solution of a 1:1 electrolyte, for which the integrand has a
// closed form: with S(x) = n (x + 1/x - 2),
//   g(+1) = 2 (sqrt(XD) - 1) / sqrt(n) * A alpha / F,
//   g(-1) = 2 (1 / sqrt(XD) - 1) / sqrt(n) * A alpha / F,
// and the layer's charge n (g(+1) - g(-1)) balances the surface charge
// sigma A / F with sigma = 4 alpha sqrt(I) sinh(F psi / 2 R T).
#include <gtest/gtest.h>

#include <cmath>

#include "run/initial.h"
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

TEST_F(DiffuseLayer, ARoundingImbalanceDoesNotStopTheIntegration) {
  // 4.6e-10 eq of imbalance in 2e-3 eq of ions makes S negative only within
  // 5e-7 of x = 1, where the integrand is taken as 0: g keeps its value
  // (to the change of the ion sum itself).
  const double before = g(1, 0.5);
  diffuse_integrand f{&charge, &charge, 1, 0};
  set_moles("Na+", n + 4.6e-10);
  EXPECT_EQ(g_function(solver, f, 1 - 1e-7), 0);
  EXPECT_NEAR(g(1, 0.5), before, 1e-5 * std::fabs(before));
  // 1e-5 eq is beyond the rounding of a balanced solution.
  set_moles("Na+", n + 1e-5);
  EXPECT_THROW(g_function(solver, f, 1 - 1e-4), Fatal);
  take_output();
}

// A water a little out of balance (within the 1e-3 of its ions' charge that
// the integrand forgives) has a sliver next to x = 1 where S < 0 and the
// integrand is 0, and S vanishes at its rim x0 = n- / n+: there the integrand
// rises as 1 / sqrt|x - x0|, on which the Romberg rule gains a digit every
// few stages. With S = |x - 1| n+ |x - x0| / x and x = x0 +- t^2 the
// integral is that of a smooth function of t, integrated here by Simpson's
// rule: g / (A alpha / F) = integral from 0 to sqrt|XD - x0| of
// 2 (x^z - 1) / (x sqrt(|x - 1| n+ / x)) dt.
double sliver_reference(double z, double xd, double n_plus, double n_minus) {
  const double x0 = n_minus / n_plus, direction = xd > 1 ? 1 : -1;
  const double top = std::sqrt(std::fabs(xd - x0));
  auto h = [&](double t) {
    const double x = x0 + direction * t * t;
    return 2 * (std::pow(x, z) - 1) / (x * std::sqrt(std::fabs(x - 1) * n_plus / x));
  };
  const int intervals = 200000;
  const double step = top / intervals;
  double sum = h(0) + h(top);
  for (int i = 1; i < intervals; ++i) sum += (i % 2 == 1 ? 4 : 2) * h(i * step);
  return sum * step / 3;
}

TEST_F(DiffuseLayer, AnImbalanceWithinToleranceIsIntegratedAccuratelyAndQuickly) {
  struct sliver_case {
    double xd, cation_excess;  // relative excess of Na+ over Cl- (negative: of Cl-)
  };
  // The sliver lies on the side of the co-ions: above 1 for a negative
  // surface with an excess of anions, below 1 for a positive one with an
  // excess of cations; also over several decades on either side.
  for (const sliver_case c : {sliver_case{4.0, -4e-4}, sliver_case{50.0, -8e-4}, sliver_case{0.3, 4e-4},
                              sliver_case{1e-3, 8e-4}}) {
    const double n_plus = c.cation_excess > 0 ? n * (1 + c.cation_excess) : n;
    const double n_minus = c.cation_excess < 0 ? n * (1 - c.cation_excess) : n;
    set_moles("Na+", n_plus);
    set_moles("Cl-", n_minus);
    for (double z : {1.0, -1.0}) {
      const double expected = sliver_reference(z, c.xd, n_plus, n_minus) * scale();
      EXPECT_NEAR(g(z, c.xd), expected, 1e-8 * std::fabs(expected)) << "XD " << c.xd << ", z " << z;
    }
  }
  // Beyond 1e-3 of the ions' charge the sliver is a solution out of
  // balance, also where the ion sum at the end of the piece is positive.
  set_moles("Na+", n * (1 + 3e-3));
  set_moles("Cl-", n);
  take_output();
  EXPECT_THROW(g(1, 0.3), Fatal);
  EXPECT_NE(take_output().find("Solutions must be charge balanced, charge imbalance is 3.000000e-06"),
            std::string::npos);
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

namespace velquar::testing {
namespace {

// The g lists of the charge of a surface after its speciation (without the
// layer in the equations): one entry per ionic charge, and the g values of
// one potential set by hand.
class SurfaceLayer : public RunFixture {
 protected:
  void SetUp() override {
    read_database(read_case("test.dat"));
    prepare_simulation(run);
    read_input("SOLUTION 1\n pH 7\n Na 10\n Cl 10 charge\n Ca 1\nSURFACE 1\n Hfo_wOH 2e-4 600 0.09\nEND\n");
    prepare_simulation(run);
    compute_initial_solutions(run, false);
    solver.calc_state = STATE_INITIAL_SURFACE;
    model.solution = &run.entities.solutions[0];
    model.surface = &run.entities.surfaces[0];
    ASSERT_EQ(solver.solve(true), TRUE);
    take_output();
    for (const auto& u : model.unknowns)
      if (u->kind == UNKNOWN_SURFACE_CHARGE) charge_unknown = u.get();
    ASSERT_NE(charge_unknown, nullptr);
    // Without the layer in the equations the solution carries the counter
    // charge of the surface; the layer needs an electroneutral solution.
    double cb = 0;
    const species* chloride = nullptr;
    for (const species* s : model.species_in_model) {
      if (s->kind == SP_AQUEOUS || s->kind == SP_HYDROGEN_ION) cb += s->z * model.moles(*s);
      if (s->name == "Cl-") chloride = s;
    }
    ASSERT_NE(chloride, nullptr);
    model.moles(*chloride) += cb;
  }
  surface_charge& charge() { return *charge_unknown->surface_charge; }
  void set_potential(double la) { model.log_activity(*charge().potential_master->species) = la; }
  double g_of(double z) {
    for (const layer_integral& e : charge().layer_integrals)
      if (e.charge == z) return e.g;
    ADD_FAILURE() << "no entry of charge " << z;
    return NAN;
  }

  Solver& solver = run.solver;
  Model& model = run.solver.model;
  unknown* charge_unknown = nullptr;
};

TEST_F(SurfaceLayer, GListHasOneEntryPerIonicChargeAndConverges) {
  set_potential(0.3);
  initial_g_values(solver);
  const auto& list = charge().layer_integrals;
  ASSERT_EQ(list.size(), 4u);  // 0, and +1, -1, +2 of Na+/Cl-/Ca+2 (neutral species share entry 0)
  EXPECT_EQ(list[0].charge, 0);
  EXPECT_EQ(list[0].g, 0);
  EXPECT_EQ(update_g_values(solver), FALSE);  // first integration moves off the estimates
  EXPECT_EQ(update_g_values(solver), TRUE);   // same potential and moles: the same g
  // A positive surface depletes cations, enriches anions, Ca+2 more than Na+.
  EXPECT_LT(g_of(1), 0);
  EXPECT_LT(g_of(2), g_of(1));
  EXPECT_GT(g_of(-1), 0);
  for (const layer_integral& e : list) EXPECT_NE(e.dg == 0, e.g != 0) << e.charge;
}

TEST_F(SurfaceLayer, NoExcessAtZeroPotentialOrWithoutGrams) {
  initial_g_values(solver);
  set_potential(0.0);  // XD = 1
  update_g_values(solver);
  for (const layer_integral& e : charge().layer_integrals) {
    EXPECT_EQ(e.g, 0) << e.charge;
    EXPECT_EQ(e.dg, 0) << e.charge;
  }
  set_potential(0.5);
  charge().grams = 0;
  update_g_values(solver);
  for (const layer_integral& e : charge().layer_integrals) EXPECT_EQ(e.g, 0) << e.charge;
}

TEST_F(SurfaceLayer, OnlyCounterIonsKeepsTheOppositeChargesOnly) {
  model.surface->only_counter_ions = true;
  for (double la : {0.4, -0.4}) {
    set_potential(la);
    initial_g_values(solver);
    update_g_values(solver);
    for (const layer_integral& e : charge().layer_integrals) {
      if (e.charge * la < 0) {
        EXPECT_GT(e.g, 0) << la << " charge " << e.charge;
      } else {
        EXPECT_EQ(e.g, 0) << la << " charge " << e.charge;
      }
    }
  }
}

TEST_F(SurfaceLayer, LayerWaterIsAreaTimesThickness) {
  model.surface->thickness = 2e-8;
  surface_water(solver);
  const double water = 600 * 0.09 * 2e-8 * 1000;  // [kg]
  EXPECT_DOUBLE_EQ(charge().mass_water, water);
  EXPECT_DOUBLE_EQ(model.mass_water_surfaces, water);
  EXPECT_DOUBLE_EQ(model.mass_water_bulk, model.mass_water_aq + water);
}

double element_total(const elt_list& list, const std::string& name) {
  for (const elt_entry& e : list)
    if (e.element && e.element->name == name) return e.coef;
  return 0;
}

TEST_F(SurfaceLayer, LayerHoldsBulkSolutionAtZeroPotentialAndTheExcessOtherwise) {
  model.surface->thickness = 1e-8;
  surface_water(solver);
  const double water = charge().mass_water;
  initial_g_values(solver);
  set_potential(0.0);
  update_g_values(solver);
  elt_list bulk = sum_diffuse_layer(solver, charge());
  // No excess: the layer is bulk solution of the layer's volume.
  for (const char* e : {"Na", "Ca"}) {
    double moles = 0;
    for (const master* m : solver.db.masters())
      if (m->element && m->element->name == e && model.unknown_of(*m)) moles = model.unknown_of(*m)->moles;
    EXPECT_NEAR(element_total(bulk, e), moles / model.mass_water_aq * water, 1e-6 * moles * water) << e;
  }
  EXPECT_GT(element_total(bulk, "O"), water / solver.db.water_gfw);
  // A positive surface: fewer cations, more anions than bulk.
  set_potential(0.3);
  update_g_values(solver);
  elt_list positive = sum_diffuse_layer(solver, charge());
  EXPECT_LT(element_total(positive, "Na"), element_total(bulk, "Na"));
  EXPECT_LT(element_total(positive, "Ca"), element_total(bulk, "Ca"));
  EXPECT_GT(element_total(positive, "Cl"), element_total(bulk, "Cl"));

  surface_charge other;
  other.name = "Goe";
  EXPECT_THROW(sum_diffuse_layer(solver, other), Fatal);
  EXPECT_NE(take_output().find("In sum_diffuse_layer, component not found, Goe."), std::string::npos);
}

}  // namespace
}  // namespace velquar::testing
