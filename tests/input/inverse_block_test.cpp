// The INVERSE_MODELING block: options, defaults and continuation lines, the
// messages of faulty lines, and the preparation that completes a problem
// from the database (balance elements, valence states, phases).
#include "input/inverse_block.h"

#include <gtest/gtest.h>

#include <utility>

#include "inverse/inverse.h"
#include "program/program.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Reads INVERSE_MODELING blocks into the fixture's run and looks at the stored problems and the
// printed messages. Nothing here prepares a problem, so lists have the length the input gave them;
// InversePreparation below adds the database and that step.
class InverseBlock : public RunFixture {
 protected:
  // Returns the output and empties it, so a test that reads several blocks sees only the messages
  // of the latest one.
  std::string read(const std::string& text) {
    read_input(text);
    return take_output();
  }
  // Returns a reference into the run's own list, so there is no value to hand back for a missing
  // problem; the exception makes gtest fail the test.
  const inverse& problem(int n) {
    for (const inverse& inv : run.inverses.items)
      if (inv.n_user == n) return inv;
    throw std::runtime_error("inverse not read");
  }
  // The "ERROR: " lines of an output.
  static std::string errors_of(const std::string& out) {
    std::string written;
    // Cuts from each marker through its newline and skips the lines between, such as warnings:
    // "ERROR: a", "WARNING: b", "ERROR: c" gives the lines of a and c. A message and the echo of
    // its input line both carry the marker and both are kept.
    for (size_t pos = out.find("ERROR: "); pos != std::string::npos; pos = out.find("ERROR: ", pos + 1))
      written += out.substr(pos, out.find('\n', pos) - pos + 1);
    return written;
  }
};

// Without a number the problem becomes 1. The uncertainty lists hold a single value at this stage
// even though there are two solutions; preparation extends them.
TEST_F(InverseBlock, DefaultsWithoutOptions) {
  read("INVERSE_MODELING\nEND\n");
  const inverse& inv = problem(1);
  EXPECT_EQ(inv.solutions, (std::vector<int>{1, 2}));
  EXPECT_EQ(inv.uncertainties, (std::vector<double>{0.05}));
  EXPECT_EQ(inv.ph_uncertainties, (std::vector<double>{0.05}));
  EXPECT_FALSE(inv.minimal);
  EXPECT_FALSE(inv.range);
  EXPECT_EQ(inv.range_max, 1000.0);
  EXPECT_EQ(inv.tolerance, 1e-10);
  EXPECT_EQ(inv.water_uncertainty, 0.0);
  EXPECT_TRUE(inv.mineral_water);
  EXPECT_EQ(run.driver.input_error_count, 0);
}

// Indented lines without a dash continue the option above them. The input mixes full and shortened
// forms, such as "pre" for precipitate, and gives values that differ from the defaults, so an
// ignored option shows up.
TEST_F(InverseBlock, EveryOption) {
  std::string out = read(
      "INVERSE_MODELING 4 a problem\n"
      "  -solutions 3 5 7\n"
      "  -uncertainty 0.05 0.02\n"
      "  -balances\n"
      "     Ca 0.1 -0.0002\n"
      "     Fe(+2)\n"
      "     ph 0.1 0.2\n"
      "  -phases\n"
      "     Calcite dissolve 13C 2 0.5\n"
      "     Gypsum pre\n"
      "     CO2(g) force\n"
      "  -range 50\n"
      "  -minimal\n"
      "  -tolerance 1e-9\n"
      "  -u_water 0.01\n"
      "  -force_solutions true false\n"
      "  -isotopes\n"
      "     34S 2 3\n"
      "     13C(4) 1\n"
      "     13C 1.5\n"
      "  -mineral_water false\n"
      "END\n");
  EXPECT_EQ(run.driver.input_error_count, 0) << out;
  const inverse& inv = problem(4);
  EXPECT_EQ(inv.description, "a problem");
  EXPECT_EQ(inv.solutions, (std::vector<int>{3, 5, 7}));
  EXPECT_EQ(inv.uncertainties, (std::vector<double>{0.05, 0.02}));
  // Two and not three: the "ph" line under -balances goes to ph_uncertainties instead of becoming
  // an element.
  ASSERT_EQ(inv.elements.size(), 2u);
  EXPECT_EQ(inv.elements[0].name, "Ca");
  // A balance may have a negative uncertainty, which the -uncertainty option refuses.
  EXPECT_EQ(inv.elements[0].uncertainties, (std::vector<double>{0.1, -0.0002}));
  // The plus sign is dropped from the valence, so "Fe(+2)" is stored as "Fe(2)".
  EXPECT_EQ(inv.elements[1].name, "Fe(2)");
  EXPECT_TRUE(inv.elements[1].uncertainties.empty());
  EXPECT_EQ(inv.ph_uncertainties, (std::vector<double>{0.1, 0.2}));
  ASSERT_EQ(inv.phases.size(), 3u);
  EXPECT_EQ(inv.phases[0].constraint, INV_DISSOLVE);
  ASSERT_EQ(inv.phases[0].isotopes.size(), 1u);
  // "13C 2 0.5" is split into isotope number 13, element C, ratio 2 and uncertainty 0.5.
  EXPECT_EQ(inv.phases[0].isotopes[0].isotope_number, 13);
  EXPECT_EQ(inv.phases[0].isotopes[0].elt_name, "C");
  EXPECT_EQ(inv.phases[0].isotopes[0].ratio, 2);
  EXPECT_EQ(inv.phases[0].isotopes[0].ratio_uncertainty, 0.5);
  EXPECT_EQ(inv.phases[1].constraint, INV_PRECIPITATE);
  EXPECT_TRUE(inv.phases[2].force);
  EXPECT_TRUE(inv.range);
  EXPECT_EQ(inv.range_max, 50);
  EXPECT_TRUE(inv.minimal);
  EXPECT_EQ(inv.tolerance, 1e-9);
  EXPECT_EQ(inv.water_uncertainty, 0.01);
  // Reading keeps the two flags as given, although the problem has three solutions.
  EXPECT_EQ(inv.force_solutions, (std::vector<bool>{true, false}));
  EXPECT_FALSE(inv.mineral_water);
  // One isotope per element, and every line's uncertainties, sorted by name.
  ASSERT_EQ(inv.isotopes.size(), 2u);
  EXPECT_EQ(inv.isotopes[0].elt_name, "C");
  EXPECT_EQ(inv.isotopes[1].elt_name, "S");
  // 13C(4) and 13C share the one isotope entry for C but keep separate uncertainties, which with
  // 34S makes three.
  ASSERT_EQ(inv.isotope_uncertainties.size(), 3u);
  EXPECT_EQ(inv.isotope_uncertainties[0].elt_name, "C");
  EXPECT_EQ(inv.isotope_uncertainties[1].elt_name, "C(4)");
  EXPECT_EQ(inv.isotope_uncertainties[2].uncertainties, (std::vector<double>{2, 3}));
}

// Each case has exactly one fault, reported as a message and an echo of the line, in which the
// option has lost its dash. The -range case shows that this option takes no continuation lines, so
// the next line is unknown input. Infinity and NaN are refused as uncertainties even though they
// parse as numbers.
TEST_F(InverseBlock, FaultyLines) {
  struct Case {
    const char* lines;
    const char* errors;
  };
  const Case cases[] = {
      {"  -solutions 1 0\n", "ERROR: Expected an integer greater than zero.\nERROR:   solutions 1 0\n"},
      {"  -solutions 1 x\n", "ERROR: Expected an integer greater than zero.\nERROR:   solutions 1 x\n"},
      {"  -balances 12\n", "ERROR: Expecting element name.\nERROR:   balances 12\n"},
      {"  -phases Calcite 13c 2 1\n", "ERROR: Expecting element name: 13c.\nERROR:   phases Calcite 13c 2 1\n"},
      {"  -phases Calcite 13C\n", "ERROR: Expecting isotope ratio for phase.\nERROR:   phases Calcite 13C\n"},
      {"  -phases Calcite 13C 2 x\n",
       "ERROR: Expected numeric value for uncertainty in isotope ratio.\nERROR:   phases Calcite 13C 2 x\n"},
      {"  -force_solutions maybe\n", "ERROR: Expected TRUE or FALSE.\nERROR:   force_solutions maybe\n"},
      {"  -isotopes C13 1\n", "ERROR: Expecting isotope to begin with isotope number.\nERROR:   isotopes C13 1\n"},
      {"  -isotopes 13c 1\n", "ERROR: Expecting element name.\nERROR:   isotopes 13c 1\n"},
      {"  Calcite\n", "ERROR: Unknown input in INVERSE_MODELING keyword.\nERROR:   Calcite\n"},
      {"  -range\n  Calcite\n", "ERROR: Unknown input in INVERSE_MODELING keyword.\nERROR:   Calcite\n"},
      {"  -uncertainty -0.1\n",
       "ERROR: Expected a finite number that is not negative, -0.1.\nERROR:   uncertainty -0.1\n"},
      {"  -uncertainty nan\n",
       "ERROR: Expected a finite number that is not negative, nan.\nERROR:   uncertainty nan\n"},
      {"  -balances Ca inf\n", "ERROR: Expected a finite number for uncertainty, inf.\nERROR:   balances Ca inf\n"},
      {"  -u_water -1\n", "ERROR: Expected a finite number that is not negative, -1.\nERROR:   u_water -1\n"},
  };
  for (const Case& c : cases) {
    std::string out = read(std::string("INVERSE_MODELING\n") + c.lines + "END\n");
    EXPECT_EQ(errors_of(out), c.errors) << c.lines;
    // Stays at 1 for each case although all share one run, so the count starts afresh with every
    // read; the two ERROR lines count as one error.
    EXPECT_EQ(run.driver.input_error_count, 1) << c.lines;
  }
}

// The unknown word is skipped with a warning, and the phase itself stays in the problem.
TEST_F(InverseBlock, UnknownPhaseOptionIsAWarning) {
  std::string out = read("INVERSE_MODELING\n  -phases Calcite sideways\nEND\n");
  EXPECT_NE(out.find("WARNING: Unknown option for inverse modeling phase."), std::string::npos) << out;
  EXPECT_EQ(run.driver.input_error_count, 0);
  EXPECT_EQ(problem(1).phases.size(), 1u);
}

class InversePreparation : public InverseBlock {
 protected:
  // The database comes first, because preparation looks up elements and phases in it. Solutions 1
  // to 3 are defined ahead of the block so that references to them succeed. read() has already
  // taken the reading messages, so the returned text is that of the preparation alone.
  std::string prepare(const std::string& block) {
    read_database(read_case("test.dat"));
    read("SOLUTION 1\nSOLUTION 2\nSOLUTION 3\n" + block);
    prepare_definitions(run);
    return take_output();
  }
  std::vector<double> uncertainties_of(const inverse& inv, const char* name) {
    for (const inv_elts& e : inv.elements)
      if (e.name == name) return e.uncertainties;
    // A missing balance fails the test without stopping it, so a call that ignores the result
    // still checks that the balance exists.
    ADD_FAILURE() << "no balance " << name;
    return {};
  }
};

TEST_F(InversePreparation, ListsExtendedAndValenceStatesBalanced) {
  std::string out = prepare(
      "INVERSE_MODELING\n -solutions 1 2 3\n -uncertainty 0.05 0.02\n -balances\n   S 0.1\n   Ca\n"
      " -phases\n   Calcite\nEND\n");
  EXPECT_EQ(run.driver.input_error_count, 0) << out;
  const inverse& inv = problem(1);
  // With three solutions the last value given is repeated: 0.05 0.02 becomes 0.05 0.02 0.02. The
  // same rule turns the single 0.1 of S into three.
  EXPECT_EQ(inv.uncertainties, (std::vector<double>{0.05, 0.02, 0.02}));
  EXPECT_EQ(inv.ph_uncertainties, (std::vector<double>{0.05, 0.05, 0.05}));
  // Sulfur is balanced by its valence states, each with the balance's data.
  EXPECT_EQ(uncertainties_of(inv, "S(6)"), (std::vector<double>{0.1, 0.1, 0.1}));
  EXPECT_EQ(uncertainties_of(inv, "S(-2)"), (std::vector<double>{0.1, 0.1, 0.1}));
  // Ca has no uncertainties of its own and takes the problem's extended list.
  EXPECT_EQ(uncertainties_of(inv, "Ca"), (std::vector<double>{0.05, 0.02, 0.02}));
  // Calcite brings carbon in, as its valence states; alkalinity is always balanced.
  EXPECT_EQ(uncertainties_of(inv, "C(4)"), (std::vector<double>{0.05, 0.02, 0.02}));
  // Called only for the failure they raise if the balance is absent; the values are not compared.
  uncertainties_of(inv, "C(-4)");
  uncertainties_of(inv, "Alkalinity");
  EXPECT_TRUE(inv.carbon_in);
  for (const inv_elts& e : inv.elements) EXPECT_NE(e.name, "C") << "a primary with valence states";
  // C(-4), S(-2) and the other valence states that are no primary species are redox transfers.
  EXPECT_GE(inv.count_redox_rxns, 2);
}

// Solution 1 exists and 9 does not. The count of 3 shows that preparation goes on after a missing
// record and reports all of them together.
TEST_F(InversePreparation, MissingRecordsAreInputErrors) {
  std::string out = prepare("INVERSE_MODELING\n -solutions 1 9\n -balances Xx\n -phases Unobtainium\nEND\n");
  EXPECT_NE(out.find("ERROR: Solution 9 for inverse modeling not found.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: No master species for element, Xx.\n"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR: Could not find phase, Unobtainium.\n"), std::string::npos) << out;
  EXPECT_EQ(run.driver.input_error_count, 3);
}

// Solutions 6 and 7 exist only as part of the range 5-7, and 9 only as the target of SAVE. The
// check must accept all three before any calculation has produced them.
TEST_F(InversePreparation, SolutionsOfANumberRangeAndOfSaveExist) {
  std::string out = prepare("SOLUTION 5-7\nSAVE solution 9\nINVERSE_MODELING\n -solutions 6 7 9\nEND\n");
  EXPECT_EQ(run.driver.input_error_count, 0) << out;
}

}  // namespace
}  // namespace velquar::testing
