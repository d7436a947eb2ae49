// Validation of the bundled brine databases, database/pitzer.dat (Harvie,
// Moller and Weare 1984, 25 degC) and database/pitzer_hot.dat (Greenberg and
// Moller 1989 with Moller 1988, 0-250 degC): mineral solubilities in water,
// the gypsum-anhydrite transition, an invariant point, the evaporation of
// seawater and the published model output, through the real velquar
// command; and the parameters and log K of the hot database at temperature,
// through the database reader, against values computed from the published
// coefficients. docs/database.md lists the values computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "chem/log_k.h"
#include "solver/pitzer.h"
#include "support/run_fixture.h"
#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

using Row = std::map<std::string, double>;

std::string database_path(const std::string& name) {
  return std::string(VELQUAR_TEST_DIR) + "/../database/" + name;
}

// The selected output ("sel") of an input run with a bundled database; a run
// that fails fails the test.
std::vector<Row> run_rows(const std::string& database, const std::string& input) {
  Scratch s;
  s.write("in", input);
  RunResult r = s.run({"in", "out", database_path(database)});
  EXPECT_EQ(r.exit_code, 0) << r.screen << s.read("out");
  return read_selected_output(s.read("sel"));
}

// A column by its heading, which the selected output cuts to 10 characters.
double column(const Row& row, const std::string& heading) {
  const std::string name = heading.substr(0, 10);
  auto it = row.find(name);
  if (it == row.end()) {
    ADD_FAILURE() << "no selected-output column \"" << name << "\"";
    return std::nan("");
  }
  return it->second;
}

// The last row: the solution in equilibrium with the phases.
Row last_row(const std::vector<Row>& rows) {
  if (rows.empty()) {
    ADD_FAILURE() << "no selected output";
    return {};
  }
  return rows.back();
}

// ------------------------------------------------------------ solubilities

struct Solubility {
  const char* database;
  const char* mineral;
  const char* element;  // its total is the solubility [mol/kgw]
  double tc;            // [degC]
  double expected;      // [mol/kgw]
  double rel_tol;
  const char* source;
};

// Pure water in equilibrium with an excess of the mineral, as the real
// command computes it: the saturation index 0 and the dissolved total. At pe
// 0: the default pe 4 lies far above the stability of water at 250 degC,
// where it would dissolve mol/kg of O2.
void check_solubilities(const std::vector<Solubility>& cases) {
  for (const Solubility& c : cases) {
    SCOPED_TRACE(std::string(c.database) + ": " + c.mineral + " at " + std::to_string(c.tc) + " degC (" +
                 c.source + ")");
    std::ostringstream in;
    in << "SOLUTION 1\n    temp " << c.tc << "\n    pe 0\n"
       << "EQUILIBRIUM_PHASES 1\n    " << c.mineral << " 0 20\n"
       << "SELECTED_OUTPUT\n    -file sel\n    -totals " << c.element << "\n    -si " << c.mineral << "\nEND\n";
    Row row = last_row(run_rows(c.database, in.str()));
    EXPECT_NEAR(column(row, std::string("si_") + c.mineral), 0.0, 1e-6);
    EXPECT_NEAR(column(row, c.element), c.expected, c.rel_tol * c.expected);
  }
}

// Against measurements. Halite: Pitzer, Peiper and Busey (1984, Table 5) to
// 100 degC; at 150 and 200 degC the smoothing equation of Potter, Babcock and
// Brown (1977), wt% = 26.218 + 0.0072 t + 0.000106 t^2, as mol/kgw. Both
// models were fitted to such data: within 1 %, the spread of the
// measurements and of the fit (the hot model is 5 % low at 250 degC, which
// is not tested). Sylvite: Hamer and Wu (1972) at 25 degC and, from 100 degC,
// Potter et al. (1977), wt% = 27.839 + 0.0794 t + 0.000027 t^2; GM89's fit
// lies up to 1.1 % from that equation, hence 1.5 %. Gypsum at 25 degC: the
// published estimates range from 0.0147 to 0.0182 mol/L (Lebedev and
// Kosorukov 2017); the centre 0.0165 within 12 % spans the range.
TEST(PitzerValidation, MineralSolubilityInWaterAsMeasured) {
  check_solubilities({
      {"pitzer.dat", "Halite", "Na", 25, 6.146, 0.01, "PPB84"},
      {"pitzer_hot.dat", "Halite", "Na", 0, 6.097, 0.01, "PPB84"},
      {"pitzer_hot.dat", "Halite", "Na", 25, 6.146, 0.01, "PPB84"},
      {"pitzer_hot.dat", "Halite", "Na", 50, 6.275, 0.01, "PPB84"},
      {"pitzer_hot.dat", "Halite", "Na", 75, 6.460, 0.01, "PPB84"},
      {"pitzer_hot.dat", "Halite", "Na", 100, 6.680, 0.01, "PPB84"},
      {"pitzer_hot.dat", "Halite", "Na", 150, 7.223, 0.01, "Potter et al. 1977"},
      {"pitzer_hot.dat", "Halite", "Na", 200, 8.014, 0.01, "Potter et al. 1977"},
      {"pitzer.dat", "Sylvite", "K", 25, 4.803, 0.015, "Hamer and Wu 1972"},
      {"pitzer_hot.dat", "Sylvite", "K", 25, 4.803, 0.015, "Hamer and Wu 1972"},
      {"pitzer_hot.dat", "Sylvite", "K", 100, 7.561, 0.015, "Potter et al. 1977"},
      {"pitzer_hot.dat", "Sylvite", "K", 200, 10.886, 0.015, "Potter et al. 1977"},
      {"pitzer.dat", "Gypsum", "Ca", 25, 0.0165, 0.12, "Lebedev and Kosorukov 2017"},
      {"pitzer_hot.dat", "Gypsum", "Ca", 25, 0.0165, 0.12, "Lebedev and Kosorukov 2017"},
  });
}

// Against the same model computed independently of this program from the
// same published functions and the same GM89 log K (to 4 digits, or 3 for
// gypsum): a fault in the database or in the equations shows here long
// before it reaches the spread of the measurements. Within 0.1 % (0.5 % for
// gypsum), the rounding of the published figures.
TEST(PitzerValidation, MineralSolubilityInWaterAsTheModelGivesIt) {
  check_solubilities({
      {"pitzer_hot.dat", "Halite", "Na", 0, 6.108, 0.001, "GM89"},
      {"pitzer_hot.dat", "Halite", "Na", 25, 6.158, 0.001, "GM89"},
      {"pitzer_hot.dat", "Halite", "Na", 60, 6.311, 0.001, "GM89"},
      {"pitzer_hot.dat", "Halite", "Na", 100, 6.639, 0.001, "GM89"},
      {"pitzer_hot.dat", "Halite", "Na", 150, 7.250, 0.001, "GM89"},
      {"pitzer_hot.dat", "Halite", "Na", 200, 8.027, 0.001, "GM89"},
      {"pitzer_hot.dat", "Halite", "Na", 250, 8.585, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 0, 3.781, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 25, 4.854, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 60, 6.170, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 100, 7.530, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 150, 9.173, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 200, 10.884, 0.001, "GM89"},
      {"pitzer_hot.dat", "Sylvite", "K", 250, 12.788, 0.001, "GM89"},
      {"pitzer_hot.dat", "Gypsum", "Ca", 0, 0.0134, 0.005, "M88"},
      {"pitzer_hot.dat", "Gypsum", "Ca", 25, 0.0148, 0.005, "M88"},
      {"pitzer_hot.dat", "Gypsum", "Ca", 50, 0.0145, 0.005, "M88"},
  });
}

// ------------------------------------------------------------ gypsum and anhydrite

// Water in equilibrium with gypsum from 40 to 60 degC: anhydrite becomes the
// less soluble where its saturation index crosses 0. M88's functions put the
// crossing at 48.9 degC (from log K(gypsum) - log K(anhydrite) = 2 log a_w
// with a_w = 0.9997), GM89's tabulated log K at about 50 degC; the hot
// database, whose anhydrite is fitted to that table, gives 49.6 degC. Within
// 1 degC of M88's value; measured values scatter from 42 to 58 degC.
TEST(PitzerValidation, GypsumAnhydriteTransitionInWater) {
  std::vector<Row> rows = run_rows("pitzer_hot.dat",
                                   "SOLUTION 1\n"
                                   "EQUILIBRIUM_PHASES 1\n    Gypsum 0 10\n"
                                   "REACTION_TEMPERATURE 1\n    40 60 in 21 steps\n"
                                   "SELECTED_OUTPUT\n    -file sel\n    -temperature true\n"
                                   "    -si Gypsum Anhydrite\nEND\n");
  double crossing = std::numeric_limits<double>::quiet_NaN();
  double t_before = 0, si_before = 0;
  bool have_before = false;
  for (const Row& row : rows) {
    if (column(row, "state") != 5) continue;
    const double t = column(row, "temp");
    const double si = column(row, "si_Anhydrite");
    EXPECT_NEAR(column(row, "si_Gypsum"), 0.0, 1e-6);
    if (have_before && si_before < 0 && si >= 0) crossing = t_before + (t - t_before) * -si_before / (si - si_before);
    t_before = t;
    si_before = si;
    have_before = true;
  }
  EXPECT_NEAR(crossing, 48.9, 1.0);
}

// ------------------------------------------------------------ invariant point

// Water saturated with both halite and sylvite at 25 degC: an invariant point
// of Na-K-Cl-H2O. Nothing measured for it is among our data, so the test
// checks what must hold: the composition does not depend on where it is
// approached from (pure water, or a KCl solution with a NaCl excess), and the
// two databases, whose NaCl and KCl parameters were fitted independently to
// the same measurements, agree within 2 %.
TEST(PitzerValidation, HaliteSylviteInvariantPoint) {
  const std::string phases = "EQUILIBRIUM_PHASES 1\n    Halite 0 20\n    Sylvite 0 20\n";
  const std::string output = "SELECTED_OUTPUT\n    -file sel\n    -totals Na K\n    -si Halite Sylvite\n";
  std::map<std::string, Row> at;
  for (const char* db : {"pitzer.dat", "pitzer_hot.dat"}) {
    SCOPED_TRACE(db);
    Row from_water = last_row(run_rows(db, "SOLUTION 1\n" + phases + output + "END\n"));
    Row from_kcl = last_row(run_rows(db, "SOLUTION 1\n    units mol/kgw\n    K 3\n    Cl 3\n" + phases + output + "END\n"));
    for (const char* e : {"Na", "K"}) EXPECT_NEAR(column(from_water, e), column(from_kcl, e), 1e-6) << e;
    EXPECT_NEAR(column(from_water, "si_Halite"), 0.0, 1e-6);
    EXPECT_NEAR(column(from_water, "si_Sylvite"), 0.0, 1e-6);
    at[db] = from_water;
  }
  for (const char* e : {"Na", "K"})
    EXPECT_NEAR(column(at["pitzer.dat"], e), column(at["pitzer_hot.dat"], e), 0.02 * column(at["pitzer.dat"], e))
        << e;
}

// ------------------------------------------------------------ seawater

// Seawater evaporated at 25 degC by removing water in steps, each from the
// brine of the last, with the salts of the model allowed to precipitate (not
// dolomite or magnesite, which do not form on evaporation), to 230 times the
// water removed, in the bittern of the potash facies. HMW84 follow the same
// path: calcite, then gypsum, then halite, then the Mg-K salts, polyhalite
// first, the MgSO4 hydrates, then carnallite, and last bischofite, which
// joins halite, anhydrite, kieserite and carnallite when some 4 g of the
// kilogram of water are left (its own water of hydration leaves with it). Their concentration factors are not among our data; those
// checked are the ones observed when seawater is evaporated (McCaffrey, Lazar
// and Holland 1987): gypsum from about 3.8 times, halite from about 10.6
// times, each within the window that the steps and the spread of the
// observations allow. Every step converges without a retry (no warning).
TEST(PitzerValidation, SeawaterEvaporationPrecipitatesInOrder) {
  // Reference seawater of salinity 35 (Millero et al. 2008) per kg of water;
  // Sr, Br, B and F left out. Concentration factors of the steps: water
  // removed = 55.508 (1 - 1/factor) mol in all.
  const std::vector<double> factors = {1.5,  2,  2.5, 3,  3.25, 3.5, 3.75, 4,  4.25, 4.5, 5,   6,   7,   8,   9,   10,
                                       10.25, 10.5, 10.75, 11, 11.5, 12, 14, 17, 20, 25, 30, 35, 40, 45, 50, 55,
                                       60,   65, 70,  75, 80,   85,  90,   95, 100,  105, 110, 115, 120, 125, 130,
                                       140, 150, 160, 170, 180, 190, 200, 210, 220, 230};
  std::ostringstream in;
  in << "SOLUTION 1  seawater\n    units mol/kgw\n    pH 8.1\n    Na 0.4860\n    K 0.01058\n    Mg 0.05475\n"
        "    Ca 0.01065\n    Cl 0.5658\n    S(6) 0.02927\n    Alkalinity 0.00240\n"
        "EQUILIBRIUM_PHASES 1\n";
  const std::vector<std::string> salts = {"Calcite",  "Gypsum",    "Anhydrite",  "Halite",    "Glauberite", "Polyhalite",
                                          "Epsomite", "Hexahydrite", "Kieserite", "Kainite",  "Carnallite", "Bischofite",
                                          "Sylvite"};
  for (const std::string& s : salts) in << "    " << s << " 0 0\n";
  in << "INCREMENTAL_REACTIONS true\nREACTION 1\n    H2O -1\n   ";
  double removed = 0;
  for (double f : factors) {
    const double total = 55.508 * (1 - 1 / f);
    in << " " << total - removed;
    removed = total;
  }
  in << "\nSELECTED_OUTPUT\n    -file sel\n    -water true\n    -equilibrium_phases";
  for (const std::string& s : salts) in << " " << s;
  in << "\nEND\n";
  Scratch scratch;
  scratch.write("in", in.str());
  RunResult r = scratch.run({"in", "out", database_path("pitzer.dat")});
  ASSERT_EQ(r.exit_code, 0) << r.screen;
  EXPECT_NE(r.screen.find("0 warnings, 0 errors."), std::string::npos) << r.screen;
  const std::vector<Row> rows = read_selected_output(scratch.read("sel"));
  ASSERT_EQ(rows.size(), factors.size() + 1);
  // The concentration factor at which each salt first appears.
  std::map<std::string, double> first;
  for (const Row& row : rows) {
    if (column(row, "state") != 5) continue;
    const double factor = 1 / column(row, "mass_H2O");
    for (const std::string& s : salts) {
      if (first.count(s) == 0 && column(row, s) > 1e-12) first[s] = factor;
    }
  }
  for (const char* s : {"Calcite", "Gypsum", "Halite", "Polyhalite", "Kieserite", "Carnallite", "Bischofite"})
    ASSERT_TRUE(first.count(s)) << s << " never precipitates";
  double first_mgso4 = std::numeric_limits<double>::infinity();
  for (const char* s : {"Epsomite", "Hexahydrite", "Kieserite"})
    if (first.count(s)) first_mgso4 = std::min(first_mgso4, first[s]);
  EXPECT_LT(first["Calcite"], first["Gypsum"]);
  EXPECT_LT(first["Gypsum"], first["Halite"]);
  EXPECT_LT(first["Halite"], first["Polyhalite"]);
  EXPECT_LT(first["Polyhalite"], first_mgso4);
  EXPECT_LT(first_mgso4, first["Carnallite"]);
  EXPECT_LT(first["Carnallite"], first["Bischofite"]);
  // The assemblage of the last brine: bischofite with the four salts it
  // joins, from less than 5 g of water.
  const Row& last = rows.back();
  for (const char* s : {"Halite", "Anhydrite", "Kieserite", "Carnallite", "Bischofite"})
    EXPECT_GT(column(last, s), 0) << s << " is not in the last assemblage";
  EXPECT_GE(first["Bischofite"], 200.0);
  EXPECT_EQ(first.count("Sylvite"), 0u) << "sylvite before carnallite's field is left";
  EXPECT_GE(first["Gypsum"], 3.0);
  EXPECT_LE(first["Gypsum"], 4.5);
  EXPECT_GE(first["Halite"], 10.0);
  EXPECT_LE(first["Halite"], 11.5);
}

// ------------------------------------------------------------ published model output

// Moller (1988, Table 4): saturated Na-Ca-Cl-SO4 solutions at 110 degC
// computed with the M88 model, through the command (the CaSO4 pair formed):
// the water activity given to 4 decimals, within 2e-4 (the rounding of the
// table and of the molalities); halite saturated at the four points with
// chloride, thenardite at the three richest in sulfate, anhydrite at the two
// with the most Ca and at the last, each within 0.005 of SI 0, as the
// molalities are given to 3-4 digits. At the last point, in Na2SO4, the
// beta2(CaSO4) that M88 set to 0 above 50 degC counts: its rising line
// unbounded puts anhydrite 0.07 above saturation.
TEST(PitzerValidation, MollersSaturated110DegreeSolutionsThroughTheCommand) {
  struct Point {
    double na, ca, cl, so4, a_w;
    std::vector<std::string> saturated;
  };
  const std::vector<Point> points = {
      {6.734, 0.0259, 6.734, 0.0259, 0.7413, {"Halite", "Anhydrite"}},
      {6.93, 0.00637, 6.664, 0.1391, 0.7401, {"Halite", "Anhydrite"}},
      {7.381, 0.00121, 6.509, 0.4374, 0.7364, {"Halite", "Thenardite"}},
      {7.382, 0, 6.509, 0.4366, 0.7365, {"Halite", "Thenardite"}},
      {5.976, 0.00371, 0, 2.992, 0.904, {"Thenardite"}},
      {3.292, 0.00794, 0, 1.654, 0.9445, {"Anhydrite"}},
  };
  for (const Point& p : points) {
    SCOPED_TRACE("Na " + std::to_string(p.na) + ", SO4 " + std::to_string(p.so4));
    std::ostringstream in;
    in << "SOLUTION 1\n    temp 110\n    units mol/kgw\n    Na " << p.na << "\n    S(6) " << p.so4 << "\n";
    if (p.ca > 0) in << "    Ca " << p.ca << "\n";
    if (p.cl > 0) in << "    Cl " << p.cl << "\n";
    in << "SELECTED_OUTPUT\n    -file sel\n    -si Halite Thenardite Anhydrite\n"
       << "USER_PUNCH\n    -headings a_w\n    10 PUNCH 10 ^ LA(\"H2O\")\nEND\n";
    Row row = last_row(run_rows("pitzer_hot.dat", in.str()));
    EXPECT_NEAR(column(row, "a_w"), p.a_w, 2e-4);
    for (const std::string& mineral : p.saturated) EXPECT_NEAR(column(row, "si_" + mineral), 0.0, 0.005) << mineral;
  }
}

// ------------------------------------------------------------ single salts

struct MeanActivity {
  const char* cation;
  const char* anion;
  double zc, za;
  double m;      // molality of the salt [mol/kgw]
  double gamma;  // measured mean activity coefficient
  double rel_tol;
};

// The mean activity coefficient of each salt at molality m, through the
// database reader and the model: every binary set of a database, read as the
// model sees it, against the measurements.
void check_mean_activities(const pitzer_table& table, double t_kelvin, const std::vector<MeanActivity>& cases) {
  for (const MeanActivity& c : cases) {
    SCOPED_TRACE(std::string(c.cation) + " " + c.anion + " at " + std::to_string(c.m) + " mol/kgw");
    const std::vector<std::string> names = {c.cation, c.anion};
    const std::vector<double> charges = {c.zc, c.za};
    pitzer_model model(names, charges, table);
    model.set_temperature(t_kelvin, 0.0);
    // Ions per formula unit: 1 and 1 for a 2-2 salt, |za| and zc otherwise.
    const double common = c.zc == -c.za ? c.zc : 1;
    const double nu_c = -c.za / common, nu_a = c.zc / common;
    const std::vector<double> m = {nu_c * c.m, nu_a * c.m};
    std::vector<double> ln_gamma(2);
    double osmotic = 0, ln_aw = 0;
    model.evaluate(m, ln_gamma, osmotic, ln_aw);
    const double gamma = std::exp((nu_c * ln_gamma[0] + nu_a * ln_gamma[1]) / (nu_c + nu_a));
    EXPECT_NEAR(gamma, c.gamma, c.rel_tol * c.gamma);
  }
}

class PitzerDatabase : public RunFixture {
 protected:
  void load(const std::string& name) {
    read_database(file_text(database_path(name)));
    ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  }
};

// Hamer and Wu (1972) for NaCl and KCl, the CRC Handbook tables (from Goldberg
// and Nuttall 1978, Goldberg 1981) for the others; the CRC tables of MgCl2
// differ from each other by 1.2 %, hence 2 %, and 3 % for Na2SO4, which both
// models put 2 % above the table. MgSO4 (HMW84 fitted its osmotic
// coefficients, with no ion pair) comes out 12 % above the table at 1 mol/kgw
// and 10 % at 0.1 mol/kgw, the same as the published equations give by hand
// with these parameters: within 15 %, which still catches a wrong alpha or a
// lost beta2.
TEST_F(PitzerDatabase, MeanActivityCoefficientsOfSingleSaltsWithPitzerDat) {
  load("pitzer.dat");
  check_mean_activities(run.db.pitzer, 298.15,
                        {{"Na+", "Cl-", 1, -1, 1, 0.657, 0.02},      {"Na+", "Cl-", 1, -1, 6, 0.986, 0.02},
                         {"K+", "Cl-", 1, -1, 1, 0.604, 0.02},       {"K+", "Cl-", 1, -1, 4, 0.576, 0.02},
                         {"Ca+2", "Cl-", 2, -1, 1, 0.500, 0.02},     {"Mg+2", "Cl-", 2, -1, 1, 0.570, 0.02},
                         {"Na+", "SO4-2", 1, -2, 1, 0.201, 0.03},    {"Mg+2", "SO4-2", 2, -2, 1, 0.0485, 0.15}});
}

TEST_F(PitzerDatabase, MeanActivityCoefficientsOfSingleSaltsWithPitzerHotDatAt25Degrees) {
  load("pitzer_hot.dat");
  check_mean_activities(run.db.pitzer, 298.15,
                        {{"Na+", "Cl-", 1, -1, 1, 0.657, 0.02},   {"Na+", "Cl-", 1, -1, 6, 0.986, 0.02},
                         {"K+", "Cl-", 1, -1, 1, 0.604, 0.02},    {"K+", "Cl-", 1, -1, 4, 0.576, 0.02},
                         {"Ca+2", "Cl-", 2, -1, 1, 0.500, 0.02},  {"Na+", "SO4-2", 1, -2, 1, 0.201, 0.03}});
}

// ------------------------------------------------------------ values at temperature

class PitzerHotDatabase : public RunFixture {
 protected:
  PitzerHotDatabase() { read_database(file_text(database_path("pitzer_hot.dat"))); }
};

struct SpotValue {
  pitzer_term term;
  std::vector<std::string> species;
  double tc;
  double value;  // to the 9 significant digits given
};

// The parameters as the reader gives them to the model, at temperature,
// against the values computed from the published coefficients (9 significant
// digits, so within 5e-9 relative).
TEST_F(PitzerHotDatabase, ParametersAtTemperatureMatchThePublishedFunctions) {
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  using t = pitzer_term;
  const std::vector<SpotValue> spots = {
      {t::b0, {"Na+", "Cl-"}, 0, 0.0492641382},        {t::b0, {"Na+", "Cl-"}, 250, 0.0847650915},
      {t::b1, {"Na+", "Cl-"}, 100, 0.332647515},       {t::c0, {"Na+", "Cl-"}, 200, -0.00484788074},
      {t::b0, {"Na+", "SO4-2"}, 0, -0.085957487},      {t::b1, {"Na+", "SO4-2"}, 250, 1.85987095},
      {t::c0, {"Na+", "SO4-2"}, 50, -0.00388297939},   {t::b1, {"Ca+2", "Cl-"}, 150, 2.64736328},
      {t::c0, {"Ca+2", "Cl-"}, 25, 0.00234217795},     {t::b2, {"Ca+2", "SO4-2"}, 25, -10.0107763},
      {t::b0, {"K+", "Cl-"}, 0, 0.0292941684},
  };
  const pitzer_table& table = run.db.pitzer;
  for (const SpotValue& s : spots) {
    SCOPED_TRACE(s.species[0] + " " + s.species[1] + " at " + std::to_string(s.tc) + " degC");
    const pitzer_parameter* found = nullptr;
    for (const pitzer_parameter& p : table.parameters)
      if (p.term == s.term && p.species[0] == s.species[0] && p.species[1] == s.species[1]) found = &p;
    ASSERT_NE(found, nullptr);
    EXPECT_NEAR(found->value.at(s.tc + 273.15), s.value, 5e-9 * std::abs(s.value));
  }
  // A^phi through the model, which takes the table's function.
  const std::vector<std::string> names = {"Na+", "Cl-"};
  const std::vector<double> charges = {1, -1};
  pitzer_model model(names, charges, table);
  for (auto [tc, aphi] : {std::pair{0.0, 0.376703755}, {100.0, 0.460524785}, {250.0, 0.753453311}}) {
    model.set_temperature(tc + 273.15, 0.0);
    EXPECT_NEAR(model.aphi(), aphi, 5e-9 * aphi) << tc;
  }
}

// Moller (1988, Table 4): the water activity of saturated Na-Ca-Cl-SO4
// solutions at 110 degC computed with the M88 model, given to 4 decimals, at
// the molalities given, through the database reader and the model. The
// little Ca is taken as free ions: its pairing with SO4 changes a_w by less
// than 1e-4 here. Within 2e-4, the rounding of the table and of the
// molalities.
TEST_F(PitzerHotDatabase, WaterActivityOfMollers110DegreeSolutions) {
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  struct Point {
    double na, ca, cl, so4, a_w;
  };
  const std::vector<Point> points = {
      {6.734, 0.0259, 6.734, 0.0259, 0.7413}, {6.93, 0.00637, 6.664, 0.1391, 0.7401},
      {7.381, 0.00121, 6.509, 0.4374, 0.7364}, {7.382, 0, 6.509, 0.4366, 0.7365},
      {5.976, 0.00371, 0, 2.992, 0.904},      {3.292, 0.00794, 0, 1.654, 0.9445},
  };
  const std::vector<std::string> names = {"Na+", "Ca+2", "Cl-", "SO4-2"};
  const std::vector<double> charges = {1, 2, -1, -2};
  pitzer_model model(names, charges, run.db.pitzer);
  model.set_temperature(383.15, 0.0);
  for (const Point& p : points) {
    SCOPED_TRACE("Na " + std::to_string(p.na) + ", SO4 " + std::to_string(p.so4));
    const std::vector<double> m = {p.na, p.ca, p.cl, p.so4};
    std::vector<double> ln_gamma(m.size());
    double osmotic = 0, ln_aw = 0;
    model.evaluate(m, ln_gamma, osmotic, ln_aw);
    EXPECT_NEAR(std::exp(ln_aw), p.a_w, 2e-4);
  }
}

struct LogKValue {
  const char* name;  // a phase, or an aqueous species when `species`
  bool species;
  double tc;
  double log_k;
  double tol;  // absolute; 0: to the 9 significant digits given (5e-9 relative)
};

// log K of the minerals, water and the ion pair at temperature as the reader
// and the log K evaluation give them. Functions of M88: the value computed
// from its coefficients (9 significant digits). Functions fitted to GM89's
// tabulated log K: the table (4 decimals).
TEST_F(PitzerHotDatabase, LogKAtTemperatureMatchesThePublishedValues) {
  ASSERT_EQ(run.driver.input_error_count, 0) << take_output();
  const double m88 = 0, table = 5e-5;
  const std::vector<LogKValue> spots = {
      {"OH-", true, 0, -14.9409797, m88},        {"OH-", true, 250, -11.1963372, m88},
      {"CaSO4", true, 100, 2.60592645, m88},      // the association: the negative of the dissociation
      {"Gypsum", false, 0, -4.54355828, m88},     {"Gypsum", false, 200, -5.49929475, m88},
      {"Thenardite", false, 150, -1.17775381, m88}, {"Labile_salt", false, 50, -6.06542287, m88},
      {"Halite", false, 0, 1.5012, table},        {"Halite", false, 200, 1.2137, table},
      {"Sylvite", false, 60, 1.1871, table},      {"Arcanite", false, 250, -2.2979, table},
      {"Syngenite", false, 100, -7.2929, table},  {"Pentasalt", false, 150, -31.7819, table},
      {"Anhydrite", false, 0, -4.1258, table},    {"Anhydrite", false, 250, -8.4114, table},
      {"Hemihydrate", false, 60, -4.2698, table}, {"Glauberite", false, 200, -9.8619, table},
      {"Mirabilite", false, 0, -2.5060, table},
  };
  for (const LogKValue& s : spots) {
    SCOPED_TRACE(std::string(s.name) + " at " + std::to_string(s.tc) + " degC");
    const log_k_array* data = nullptr;
    if (s.species) {
      const species* sp = run.db.find_species(s.name);
      if (sp != nullptr) data = &sp->log_k_data;
    } else {
      const phase* p = run.db.find_phase(s.name);
      if (p != nullptr) data = &p->log_k_data;
    }
    ASSERT_NE(data, nullptr);
    reaction r;
    choose_log_k_form(*data, r);
    EXPECT_NEAR(log_k_at(r.log_k, s.tc + 273.15), s.log_k, s.tol > 0 ? s.tol : 5e-9 * std::abs(s.log_k));
  }
}

}  // namespace
}  // namespace velquar::testing
