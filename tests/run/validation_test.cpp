// Validation of the chemistry of the bundled database, database/velquar.dat,
// through the real velquar command: values known from the literature, each
// within the spread of the literature, and identities that every converged
// result must satisfy (mass balance, charge balance, mass action, the
// saturation index of a phase in equilibrium). docs/database.md lists the
// literature values with the values computed here.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

using Row = std::map<std::string, double>;

// Values of the state column of the selected output.
constexpr double kInitialSolution = 1;
constexpr double kReaction = 5;

std::string database_path() { return std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat"; }

// One run of an input with the bundled database. Every input names its
// selected-output file "sel".
struct Outcome {
  RunResult run;
  std::vector<Row> rows;  // selected output
  std::string output;     // output file
};

Outcome run_velquar(const std::string& input) {
  Scratch s;
  s.write("in", input);
  Outcome o;
  o.run = s.run({"in", "out", database_path()});
  o.rows = read_selected_output(s.read("sel"));
  o.output = s.read("out");
  return o;
}

// A column of a row; a missing column fails the test and gives NaN.
double value(const Row& row, const std::string& column) {
  auto it = row.find(column);
  if (it == row.end()) {
    ADD_FAILURE() << "no selected-output column \"" << column << "\"";
    return std::nan("");
  }
  return it->second;
}

// The row of the initial solution `soln`, or of the reaction of simulation `sim`.
Row find_row(const Outcome& o, double state, const char* key, double number) {
  for (const Row& r : o.rows)
    if (r.count("state") && r.at("state") == state && r.count(key) && r.at(key) == number) return r;
  ADD_FAILURE() << "no selected-output row with state " << state << " and " << key << " " << number
                << "\nscreen:\n" << o.run.screen;
  return {};
}
Row initial_row(const Outcome& o, int soln) { return find_row(o, kInitialSolution, "soln", soln); }
Row reaction_row(const Outcome& o, int sim) { return find_row(o, kReaction, "sim", sim); }

// The numbers that follow "label =" in the output file, in order.
std::vector<double> output_numbers(const std::string& output, const std::string& label) {
  std::vector<double> numbers;
  std::string key = label + "  = ";
  for (size_t at = output.find(key); at != std::string::npos; at = output.find(key, at + 1))
    numbers.push_back(std::strtod(output.c_str() + at + key.size(), nullptr));
  return numbers;
}

#define EXPECT_RAN(o) EXPECT_EQ((o).run.exit_code, 0) << (o).run.screen

// Relative comparison for totals and other amounts.
#define EXPECT_REL(actual, expected, rel) EXPECT_NEAR(actual, expected, (rel) * std::fabs(expected))

// Charge balance (eq) of a result whose pH is adjusted for it: the residual
// test of the solver leaves it below the convergence tolerance (at most 1e-8)
// times the ionic strength and the mass of water.
void expect_charge_balanced(const Row& r) {
  EXPECT_LE(std::fabs(value(r, "charge")), 1e-8 * value(r, "mu") * value(r, "mass_H2O"))
      << "charge " << value(r, "charge") << " eq at ionic strength " << value(r, "mu");
}

// --- Pure water --------------------------------------------------------------

struct PureWaterCase {
  const char* name;
  double temp_c;
  double ph;  // neutral pH, half of pKw
  const char* source;
};

void PrintTo(const PureWaterCase& c, std::ostream* os) { *os << c.name; }

class ValidationPureWater : public ::testing::TestWithParam<PureWaterCase> {};

TEST_P(ValidationPureWater, NeutralPhIsHalfOfPkw) {
  const PureWaterCase& c = GetParam();
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -charge_balance true
    -ionic_strength true
    -water true
SOLUTION 1  pure water
    pH 7 charge
    temp )in" + std::to_string(c.temp_c) + "\nEND\n");
  EXPECT_RAN(o);
  Row r = initial_row(o, 1);
  EXPECT_NEAR(value(r, "pH"), c.ph, 0.02) << c.temp_c << " °C, " << c.source;
  expect_charge_balanced(r);
}

INSTANTIATE_TEST_SUITE_P(
    Temperatures, ValidationPureWater,
    ::testing::Values(PureWaterCase{"0C", 0, 7.47, "pKw 14.94, Harned and Owen (1958)"},
                      PureWaterCase{"25C", 25, 7.00, "pKw 14.00, Harned and Owen (1958)"},
                      PureWaterCase{"50C", 50, 6.63, "pKw 13.26, Harned and Owen (1958)"},
                      PureWaterCase{"100C", 100, 6.13, "pKw 12.26, Marshall and Franck (1981)"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Standard seawater ---------------------------------------------------------

// The seawater analysis of docs/database.md (mg/kg seawater), with every
// species of the major elements in the columns.
const char* const kSeawaterSpecies =
    "Ca+2 CaSO4 CaHCO3+ CaCO3 CaOH+ Mg+2 MgSO4 MgHCO3+ MgCO3 MgOH+ Na+ NaSO4- NaHCO3 NaCO3- NaOH "
    "K+ KSO4- KOH SO4-2 HSO4- HCO3- CO3-2 CO2 H+";

const Outcome& seawater() {
  static const Outcome o = run_velquar(std::string(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -ionic_strength true
    -totals Ca Mg Na K S(6) C(4)
    -si Calcite
    -molalities )in") + kSeawaterSpecies + "\n    -activities " + kSeawaterSpecies + R"in(
SOLUTION 1  standard seawater
    units   ppm
    temp    25
    pH      8.22
    pe      8.451
    density 1.023
    Ca      412.3
    Mg      1291.8
    Na      10768.0
    K       399.1
    Si      4.28
    Cl      19353.0
    Alkalinity 141.682 as HCO3
    S(6)    2712.0
END
)in");
  return o;
}

TEST(ValidationSeawater, CalciteIsSupersaturated) {
  EXPECT_RAN(seawater());
  // Nordstrom et al. (1979): the models they compared give about +0.7.
  EXPECT_NEAR(value(initial_row(seawater(), 1), "si_Calcite"), 0.7, 0.15);
}

// The species of an element add up to its total (mass balance of the speciation).
TEST(ValidationSeawater, SpeciesAddUpToTheirTotals) {
  Row r = initial_row(seawater(), 1);
  const std::map<std::string, std::vector<std::string>> species = {
      {"Ca", {"Ca+2", "CaSO4", "CaHCO3+", "CaCO3", "CaOH+"}},
      {"Mg", {"Mg+2", "MgSO4", "MgHCO3+", "MgCO3", "MgOH+"}},
      {"Na", {"Na+", "NaSO4-", "NaHCO3", "NaCO3-", "NaOH"}},
      {"K", {"K+", "KSO4-", "KOH"}},
      {"S(6)", {"SO4-2", "CaSO4", "MgSO4", "NaSO4-", "KSO4-", "HSO4-"}},
      {"C(4)", {"HCO3-", "CO3-2", "CO2", "CaHCO3+", "CaCO3", "MgHCO3+", "MgCO3", "NaHCO3", "NaCO3-"}},
  };
  for (const auto& [element, list] : species) {
    double sum = 0;
    for (const std::string& s : list) sum += value(r, "m_" + s);
    EXPECT_REL(sum, value(r, element), 1e-8) << element;
  }
}

// Share of a species in the sum of a group, in per cent, against Garrels and
// Thompson (1962). Their constants and mean-salt activity coefficients are not
// those of this database, so each row has the factor within which the two
// can agree, and the reason (docs/database.md, Validations).
struct ShareCase {
  const char* species;
  const char* of;  // "Ca", "Mg", "Na" or "SO4": of the total; "HCO3", "CO3": of the pairs' sum
  double literature;
  double factor;
  const char* why;
};

void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.species << " % of " << c.of; }

double share(const Row& r, const ShareCase& c) {
  std::string of = c.of;
  double whole = 0;
  if (of == "HCO3") {
    for (const char* s : {"HCO3-", "CaHCO3+", "MgHCO3+", "NaHCO3"}) whole += value(r, std::string("m_") + s);
  } else if (of == "CO3") {
    for (const char* s : {"CO3-2", "CaCO3", "MgCO3", "NaCO3-"}) whole += value(r, std::string("m_") + s);
  } else {
    whole = value(r, of == "SO4" ? "S(6)" : of);
  }
  return 100 * value(r, std::string("m_") + c.species) / whole;
}

const char* const kMajor =
    "free ions and sulfate pairs: pair constants close to theirs; the activity coefficient of SO4-2 "
    "is 0.18 here (Truesdell-Jones), their mean-salt value 0.12";
const char* const kRounded =
    "their 1 % is rounded to one figure (their own share of HCO3 gives 0.7 %); log K of CaHCO3+ and "
    "MgHCO3+ 0.1-0.15 lower here, activity coefficients of Ca+2 and Mg+2 lower";
const char* const kBicarbonate =
    "log K of CaHCO3+ and MgHCO3+ 0.1-0.15 lower here, activity coefficients of Ca+2 and Mg+2 lower";
const char* const kCarbonate =
    "log K of MgCO3 is 2.98 here, theirs 3.4: MgCO3 is 2.6 times weaker and more CO3-2 stays free "
    "or pairs with Na+ and Ca+2";

class ValidationSeawaterDistribution : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ValidationSeawaterDistribution, AgreesWithGarrelsAndThompson) {
  const ShareCase& c = GetParam();
  double computed = share(initial_row(seawater(), 1), c);
  EXPECT_GE(computed, c.literature / c.factor) << c.species << " % of " << c.of << ": " << c.why;
  EXPECT_LE(computed, c.literature * c.factor) << c.species << " % of " << c.of << ": " << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    GarrelsThompson1962, ValidationSeawaterDistribution,
    ::testing::Values(
        ShareCase{"Ca+2", "Ca", 91, 1.05, kMajor}, ShareCase{"CaSO4", "Ca", 8, 1.35, kMajor},
        ShareCase{"CaHCO3+", "Ca", 1, 3, kRounded}, ShareCase{"CaCO3", "Ca", 0.2, 2, kCarbonate},
        ShareCase{"Mg+2", "Mg", 87, 1.05, kMajor}, ShareCase{"MgSO4", "Mg", 11, 1.35, kMajor},
        ShareCase{"MgHCO3+", "Mg", 1, 3, kRounded}, ShareCase{"MgCO3", "Mg", 0.3, 2, kCarbonate},
        ShareCase{"Na+", "Na", 99, 1.02, kMajor}, ShareCase{"NaSO4-", "Na", 1.2, 1.35, kMajor},
        ShareCase{"NaHCO3", "Na", 0.01, 4,
                  "their 0.01 % does not match their own 8 % of HCO3 as NaHCO3, which is 0.03-0.04 % of Na"},
        ShareCase{"SO4-2", "SO4", 54, 1.1, kMajor}, ShareCase{"MgSO4", "SO4", 22, 1.35, kMajor},
        ShareCase{"NaSO4-", "SO4", 21, 1.35, kMajor}, ShareCase{"CaSO4", "SO4", 3, 1.35, kMajor},
        ShareCase{"KSO4-", "SO4", 0.5, 1.35, kMajor},
        ShareCase{"HCO3-", "HCO3", 69, 1.2, kBicarbonate}, ShareCase{"MgHCO3+", "HCO3", 19, 2, kBicarbonate},
        ShareCase{"NaHCO3", "HCO3", 8, 1.35, kBicarbonate}, ShareCase{"CaHCO3+", "HCO3", 4, 2, kBicarbonate},
        ShareCase{"CO3-2", "CO3", 9, 2, kCarbonate}, ShareCase{"MgCO3", "CO3", 67, 2, kCarbonate},
        ShareCase{"NaCO3-", "CO3", 17, 2, kCarbonate}, ShareCase{"CaCO3", "CO3", 7, 2, kCarbonate}),
    [](const auto& info) {
      std::string name = std::string(info.param.species) + "_of_" + info.param.of;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// log K at 25 °C of a reaction of the database file: the analytical
// expression when the reaction has one, else -log_k.
double database_log_k_25(const std::string& reaction) {
  std::ifstream in(database_path());
  std::string line;
  while (std::getline(in, line)) {
    bool same = line.rfind(reaction, 0) == 0;
    if (!same || (line.size() > reaction.size() && line[reaction.size()] != ' ')) continue;
    double log_k = std::nan("");
    while (std::getline(in, line) && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      std::istringstream words(line);
      std::string option;
      words >> option;
      if (option == "-log_k") words >> log_k;
      if (option == "-analytical_expression") {
        double a[5] = {0, 0, 0, 0, 0};
        for (double& x : a) words >> x;
        const double t = 298.15;
        return a[0] + a[1] * t + a[2] / t + a[3] * std::log10(t) + a[4] / (t * t);
      }
    }
    return log_k;
  }
  ADD_FAILURE() << "reaction not in the database: " << reaction;
  return std::nan("");
}

// The log activity of an ion pair is log K plus the log activities of its
// ions (the reaction as written in the database, all coefficients 1).
TEST(ValidationSeawater, IonPairsObeyTheMassActionLaw) {
  Row r = initial_row(seawater(), 1);
  for (std::string reaction : {"Ca+2 + SO4-2 = CaSO4", "Mg+2 + SO4-2 = MgSO4", "Na+ + SO4-2 = NaSO4-",
                               "K+ + SO4-2 = KSO4-", "Ca+2 + CO3-2 = CaCO3", "Mg+2 + CO3-2 = MgCO3",
                               "Na+ + CO3-2 = NaCO3-", "Ca+2 + CO3-2 + H+ = CaHCO3+"}) {
    std::istringstream words(reaction);
    std::string word;
    double sum = database_log_k_25(reaction);
    while (words >> word && word != "=")
      if (word != "+") sum += value(r, "la_" + word);
    words >> word;
    EXPECT_NEAR(value(r, "la_" + word), sum, 1e-9) << reaction;
  }
}

// --- Minerals in pure water ------------------------------------------------------

TEST(ValidationMinerals, GypsumSolubilityInPureWater) {
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -water true
    -totals Ca S(6)
    -si Gypsum
    -equilibrium_phases Gypsum
SOLUTION 1  pure water
EQUILIBRIUM_PHASES 1
    Gypsum 0 10
END
)in");
  EXPECT_RAN(o);
  Row r = reaction_row(o, 1);
  double ca = value(r, "Ca");
  // Marshall and Slusher (1966) and the determinations they review: 15.0-15.7 mmol/kgw.
  EXPECT_GE(ca * 1000, 15.0);
  EXPECT_LE(ca * 1000, 15.7);
  EXPECT_NEAR(value(r, "si_Gypsum"), 0, 1e-6);
  EXPECT_REL(value(r, "S(6)"), ca, 1e-9);
  EXPECT_REL(-value(r, "d_Gypsum"), ca * value(r, "mass_H2O"), 1e-9) << "moles dissolved = moles in solution";
}

TEST(ValidationMinerals, CalciteInPureWaterAtAtmosphericCo2) {
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -alkalinity true
    -totals Ca
    -si Calcite CO2(g)
SOLUTION 1  pure water
    pH 7 charge
EQUILIBRIUM_PHASES 1
    Calcite 0 10
    CO2(g) -3.5 10
END
)in");
  EXPECT_RAN(o);
  Row r = reaction_row(o, 1);
  // Plummer and Busenberg (1982) constants; Stumm and Morgan (1996).
  EXPECT_NEAR(value(r, "pH"), 8.3, 0.05);
  EXPECT_NEAR(value(r, "Ca") * 1000, 0.5, 0.05);
  EXPECT_NEAR(value(r, "si_Calcite"), 0, 1e-6);
  EXPECT_NEAR(value(r, "si_CO2(g)"), -3.5, 1e-6);
  // Electroneutrality: Ca+2 balances the carbonate alkalinity (the water
  // starts charge-balanced).
  EXPECT_REL(value(r, "Alk"), 2 * value(r, "Ca"), 1e-6);
}

// --- Invariants of an initial solution ----------------------------------------

// Totals in selected output equal the input after conversion to mol/kgw.
TEST(ValidationSolution, TotalsEqualTheInput) {
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -charge_balance true
    -ionic_strength true
    -water true
    -totals Na Cl Ca Mg S(6)
SOLUTION 1  mmol/kgw
    units mmol/kgw
    pH 7 charge
    Na 10
    Cl 12
    Ca 1
    S(6) 0.5
SOLUTION 2  mmol/kgw in half a kilogram of water
    units mmol/kgw
    water 0.5
    pH 7 charge
    Na 10
    Cl 12
    Ca 1
    S(6) 0.5
SOLUTION 3  mg/l
    units mg/l
    density 1.02
    pH 7.5 charge
    Na 230
    Cl 355
    Ca 40
    Mg 24
    S(6) 96
END
)in");
  EXPECT_RAN(o);
  struct Expected {
    int soln;
    std::map<std::string, double> totals;  // mol/kgw
  };
  // mg/l: c/1000/d grams per kg of solution; water per kg of solution is 1
  // minus the solutes (kg); gram formula weights as in velquar.dat (SO4 for S(6)).
  const double d = 1.02, w = 1 - 1e-3 * (std::pow(10.0, -7.5) + (230 + 355 + 40 + 24 + 96) * 1e-3 / d);
  auto mg_l = [&](double c, double gfw) { return c * 1e-3 / (d * gfw) / w; };
  const std::map<std::string, double> mmol = {{"Na", 0.010}, {"Cl", 0.012}, {"Ca", 0.001}, {"S(6)", 0.0005}};
  const std::map<std::string, double> mg = {{"Na", mg_l(230, 22.990)},
                                            {"Cl", mg_l(355, 35.45)},
                                            {"Ca", mg_l(40, 40.078)},
                                            {"Mg", mg_l(24, 24.305)},
                                            {"S(6)", mg_l(96, 32.06 + 4 * 15.999)}};
  for (const Expected& e : {Expected{1, mmol}, Expected{2, mmol}, Expected{3, mg}}) {
    Row r = initial_row(o, e.soln);
    for (const auto& [element, total] : e.totals)
      EXPECT_REL(value(r, element), total, 1e-9) << "solution " << e.soln << " " << element;
    expect_charge_balanced(r);
  }
  EXPECT_DOUBLE_EQ(value(initial_row(o, 2), "mass_H2O"), 0.5);
}

// A total or the pH fixed by a phase meets the phase's saturation index.
TEST(ValidationSolution, ConstrainedValueMeetsItsPhase) {
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -si CO2(g) Gypsum Calcite
SOLUTION 1  C from CO2(g)
    units mmol/kgw
    pH 7 charge
    Na 2
    Cl 1
    C(4) 1 CO2(g) -2.5
SOLUTION 2  Ca from gypsum
    units mmol/kgw
    pH 7 charge
    Ca 1 Gypsum 0
    S(6) 20
    Na 40
SOLUTION 3  pH from calcite
    units mmol/kgw
    pH 7 Calcite 0.3
    Ca 2
    C(4) 4
    Cl 4
    Na 4
END
)in");
  EXPECT_RAN(o);
  EXPECT_NEAR(value(initial_row(o, 1), "si_CO2(g)"), -2.5, 1e-8);
  EXPECT_NEAR(value(initial_row(o, 2), "si_Gypsum"), 0, 1e-8);
  EXPECT_NEAR(value(initial_row(o, 3), "si_Calcite"), 0.3, 1e-8);
}

// --- Batch reactions ---------------------------------------------------------------

const char* const kSaltWater = R"in(
SOLUTION 1  NaCl and CaSO4
    units mmol/kgw
    pH 7 charge
    Na 10
    Cl 10
    Ca 1
    S(6) 1
)in";

TEST(ValidationBatch, PhasesPresentEndAtTheirTargets) {
  Outcome o = run_velquar(std::string(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -si Gypsum Calcite CO2(g)
    -equilibrium_phases Gypsum Calcite CO2(g)
)in") + kSaltWater + R"in(
EQUILIBRIUM_PHASES 1
    Gypsum 0 10
    Calcite 0.5 10
    CO2(g) -2 10
END
)in");
  EXPECT_RAN(o);
  Row r = reaction_row(o, 1);
  for (auto [phase, target] :
       {std::pair{"Gypsum", 0.0}, std::pair{"Calcite", 0.5}, std::pair{"CO2(g)", -2.0}}) {
    EXPECT_GT(value(r, phase), 0) << phase << " present";
    EXPECT_NEAR(value(r, std::string("si_") + phase), target, 1e-6) << phase;
  }
}

TEST(ValidationBatch, LimitedAmountDissolvesCompletely) {
  Outcome o = run_velquar(std::string(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -water true
    -totals Ca S(6)
    -si Gypsum
    -equilibrium_phases Gypsum
)in") + kSaltWater + R"in(
EQUILIBRIUM_PHASES 1
    Gypsum 0 0.001
END
)in");
  EXPECT_RAN(o);
  Row r = reaction_row(o, 1);
  EXPECT_EQ(value(r, "Gypsum"), 0);
  EXPECT_REL(value(r, "d_Gypsum"), -0.001, 1e-12);
  EXPECT_LT(value(r, "si_Gypsum"), 0) << "still undersaturated";
  EXPECT_REL(value(r, "Ca") * value(r, "mass_H2O"), 0.002, 1e-9);
  EXPECT_REL(value(r, "S(6)") * value(r, "mass_H2O"), 0.002, 1e-9);
}

TEST(ValidationBatch, DissolveOnlyNeverPrecipitates) {
  // Solution 1 is supersaturated with calcite (SI about 1.2); simulation 2
  // shows that calcite would precipitate from it without dissolve_only.
  // Solution 2 has no calcium: there dissolve_only still dissolves.
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -totals Ca C(4)
    -si Calcite
    -equilibrium_phases Calcite
SOLUTION 1  supersaturated
    units mmol/kgw
    pH 8 charge
    Na 10
    C(4) 10
    Ca 2
    Cl 4
SOLUTION 2  CO2 water
    units mmol/kgw
    pH 7 charge
    Na 2
    Cl 4
    Mg 1
    C(4) 3 CO2(g) -2.5
EQUILIBRIUM_PHASES 1
    Calcite 0 1 dissolve_only
USE solution 1
END
USE solution 1
EQUILIBRIUM_PHASES 1
    Calcite 0 1
END
USE solution 2
EQUILIBRIUM_PHASES 1
    Calcite 1 1 dissolve_only
END
)in");
  EXPECT_RAN(o);
  Row before = initial_row(o, 1), held = reaction_row(o, 1), control = reaction_row(o, 2),
      dissolved = reaction_row(o, 3);
  EXPECT_EQ(value(held, "Calcite"), 1);
  EXPECT_EQ(value(held, "d_Calcite"), 0);
  EXPECT_NEAR(value(held, "si_Calcite"), value(before, "si_Calcite"), 1e-9);
  EXPECT_GT(value(held, "si_Calcite"), 1);
  EXPECT_REL(value(held, "Ca"), value(before, "Ca"), 1e-12);

  EXPECT_GT(value(control, "Calcite"), 1) << "calcite precipitates without dissolve_only";
  EXPECT_NEAR(value(control, "si_Calcite"), 0, 1e-6);

  EXPECT_LT(value(dissolved, "d_Calcite"), 0) << "dissolve_only still dissolves";
  EXPECT_NEAR(value(dissolved, "si_Calcite"), 1, 1e-6);
}

TEST(ValidationBatch, MixAveragesTheTotals) {
  Outcome o = run_velquar(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -totals Na Cl Ca Mg S(6)
SOLUTION 1
    units mmol/kgw
    pH 7 charge
    Na 10
    Cl 10
    Ca 1
    S(6) 1
SOLUTION 2
    units mmol/kgw
    pH 7 charge
    Na 2
    Cl 4
    Mg 1
MIX 1
    1 0.5
    2 0.5
END
MIX 1
    1 0.25
    2 0.75
END
)in");
  EXPECT_RAN(o);
  Row a = initial_row(o, 1), b = initial_row(o, 2);
  for (auto [sim, f] : {std::pair{1, 0.5}, std::pair{2, 0.25}}) {
    Row m = reaction_row(o, sim);
    for (const char* element : {"Na", "Cl", "Ca", "Mg", "S(6)"})
      EXPECT_NEAR(value(m, element), f * value(a, element) + (1 - f) * value(b, element), 1e-12)
          << element << ", fraction " << f;
  }
}

// A solution saved after a reaction and used in the next simulation carries
// the result unchanged: with the same phase again nothing dissolves, and the
// solver, starting from its own result, needs only a few iterations.
TEST(ValidationBatch, SavedSolutionIsUsedUnchanged) {
  Outcome o = run_velquar(std::string(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -water true
    -ionic_strength true
    -totals Na Cl Ca S(6)
    -si Gypsum
    -equilibrium_phases Gypsum
)in") + kSaltWater + R"in(
EQUILIBRIUM_PHASES 1
    Gypsum 0 10
SAVE solution 5
END
USE solution 5
EQUILIBRIUM_PHASES 2
    Gypsum 0 10
END
)in");
  EXPECT_RAN(o);
  Row first = reaction_row(o, 1), again = reaction_row(o, 2);
  for (const char* column : {"pH", "mu", "mass_H2O", "Na", "Cl", "Ca", "S(6)"})
    EXPECT_REL(value(again, column), value(first, column), 1e-10) << column;
  EXPECT_NEAR(value(again, "d_Gypsum"), 0, 1e-12);
  EXPECT_NEAR(value(again, "si_Gypsum"), 0, 1e-6);
  std::vector<double> iterations = output_numbers(o.output, "Iterations");
  ASSERT_FALSE(iterations.empty());
  EXPECT_LE(iterations.back(), 3);
}

// Hydrogen and oxygen of the phases that dissolve arrive in the solution, and
// a reaction without any redox-active reactant makes no H2, O2 or CH4.
struct BalanceCase {
  const char* name;
  const char* phases;                                     // EQUILIBRIUM_PHASES lines
  std::map<std::string, std::pair<double, double>> h_o;  // H and O per formula
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << c.name; }

class ValidationElementBalance : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(ValidationElementBalance, HydrogenAndOxygenOfDissolvedPhases) {
  const BalanceCase& c = GetParam();
  std::string names;
  for (const auto& entry : c.h_o) names += " " + entry.first;
  Outcome o = run_velquar(std::string(R"in(
SELECTED_OUTPUT
    -file sel
    -high_precision true
    -molalities H2 O2 CH4
    -equilibrium_phases)in") + names + R"in(
SOLUTION 1  pure water
EQUILIBRIUM_PHASES 1
)in" + c.phases + "END\n");
  EXPECT_RAN(o);
  Row r = reaction_row(o, 1);
  double dh = 0, dox = 0;
  for (const auto& [phase, h_o] : c.h_o) {
    dh -= value(r, "d_" + phase) * h_o.first;
    dox -= value(r, "d_" + phase) * h_o.second;
  }
  // Total H and O of the initial solution and of the reaction step, as printed
  // (seven figures: 1e-4 mol at 111 mol).
  std::vector<double> h = output_numbers(o.output, "Total H"), ox = output_numbers(o.output, "Total O");
  ASSERT_EQ(h.size(), 2u);
  ASSERT_EQ(ox.size(), 2u);
  EXPECT_NEAR(h[1] - h[0], dh, 2e-4) << "hydrogen";
  EXPECT_NEAR(ox[1] - ox[0], dox, 2e-4) << "oxygen";
  EXPECT_LT(value(r, "m_H2") + value(r, "m_O2") + value(r, "m_CH4"), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(
    Phases, ValidationElementBalance,
    ::testing::Values(BalanceCase{"Gypsum", "    Gypsum 0 10\n", {{"Gypsum", {4, 6}}}},
                      BalanceCase{"Halite", "    Halite 0 10\n", {{"Halite", {0, 0}}}},
                      BalanceCase{"AmorphousSilica", "    SiO2(a) 0 10\n", {{"SiO2(a)", {0, 2}}}},
                      BalanceCase{"CalciteAndCo2", "    Calcite 0 10\n    CO2(g) -1 10\n",
                                  {{"Calcite", {0, 3}}, {"CO2(g)", {0, 2}}}},
                      BalanceCase{"ClosedCalcite", "    Calcite 0 10\n", {{"Calcite", {0, 3}}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velquar::testing
