// The SOLUTION block, concentration units and the preparation of new
// solutions.
#include "input/solution_block.h"

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

#include "run/new_solutions.h"
#include "input/concentration_units.h"
#include "support/run_fixture.h"

namespace velquar::testing {
namespace {

// Follows a solution from its text to a prepared record: unit spellings, whole blocks, faulty
// lines, then sorting, numbering and the electron of the pe couple. Tests on SolutionBlock load
// test.dat before they read; the unit and numbering tests call their functions directly. Reading
// and preparing are separate steps: reading lists and counts the errors, and prepare_simulation
// stops because of them. take_output() hands over the messages so far and empties them, so its
// place among the calls decides which messages a check sees. count_of() moves on one character
// after a hit, so overlapping hits count too.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
  return n;
}

class SolutionBlock : public RunFixture {
 protected:
  SolutionBlock() {
    // The database must be read before any SOLUTION text. Output from that reading is thrown away,
    // so tests that compare the whole output see just their own messages.
    read_database(read_case("test.dat"));
    take_output();
  }

  // Reads one simulation and returns the solution of that number.
  solution& read(const std::string& text, int number = 1) {
    read_input(text);
    solution* s = run.entities.solutions.find(number);
    // Throwing ends the test with a clear reason; going on would dereference a null pointer.
    if (s == nullptr) throw std::runtime_error("solution not read");
    return *s;
  }
};

// ------------------------------------------------------------ units

TEST(SolutionUnits, WrittenSpellingsBecomeTheProgramsUnits) {
  Settings settings;
  Driver driver(settings);
  // ppt is read as parts per thousand, hence g/kgs. A bare mg/kg is refused, as it does not say
  // whether the kilogram is of water or of solution.
  struct Case {
    const char* written;
    const char* normalised;  // empty: refused
  } cases[] = {
      {"ppm", "mg/kgs"},
      {"ppb", "ug/kgs"},
      {"ppt", "g/kgs"},
      {"mmol/kg water", "mMol/kgw"},
      {"Milligrams/Liter", "mg/l"},
      {"micromoles/kgw", "uMol/kgw"},
      {"mol/litre", "Mol/l"},
      {"milliequivalents/kgs", "meq/kgs"},
      {"meq/L", "meq/l"},
      {"mg/kgh", "mg/kgw"},
      {"g / kg solution", "g/kgs"},
      {"MMOL/KGW", "mMol/kgw"},
      {"mg/kg", ""},
      {"mg", ""},
      {"furlongs", ""},
  };
  for (const Case& c : cases) {
    std::string units = c.written;
    // With the fourth argument false, the unit is not compared with the default: mg/l passes
    // although the default is per kilogram of water, and meq/l passes although alkalinity is
    // false.
    bool known = normalize_units(driver, units, false, false, "mMol/kgw", false);
    if (*c.normalised == '\0') {
      EXPECT_FALSE(known) << c.written;
    } else {
      EXPECT_TRUE(known) << c.written;
      EXPECT_EQ(units, c.normalised) << c.written;
    }
  }
  // The program's own spellings must come back unchanged, so that normalising a unit a second time
  // does no harm.
  for (const char* unit : CONCENTRATION_UNITS) {
    std::string units = unit;
    EXPECT_TRUE(normalize_units(driver, units, false, false, "mMol/kgw", false)) << unit;
    EXPECT_EQ(units, unit);
  }
}

class SolutionUnitChecks : public RunFixture {};

TEST_F(SolutionUnitChecks, CompatibilityAndEquivalentsWithTheirMessages) {
  // Compatibility depends on what follows the slash: mg/kgs goes with mMol/kgs, while mmol/kgw
  // does not go with mg/l. Moles of alkalinity become equivalents with a warning, whereas ueq/kgw
  // is taken silently.
  struct Case {
    const char* units;
    bool alkalinity;
    const char* default_units;
    bool accepted;
    const char* normalised;
    const char* message;  // the whole output, "" for none
  } cases[] = {
      {"mmol/l", true, "mg/l", true, "meq/l",
       "WARNING: Alkalinity given in moles, assumed to be equivalents.\n"},
      {"ueq/kgw", true, "mMol/kgw", true, "ueq/kgw", ""},
      {"mg/kgs", false, "mMol/kgs", true, "mg/kgs", ""},
      {"meq/l", false, "mg/l", false, "meq/l",
       "ERROR: Only alkalinity can be entered in equivalents.\n"},
      {"mmol/kgw", false, "mg/l", false, "mMol/kgw",
       "ERROR: Units for master species, mmol/kg water, are not compatible with default units, "
       "mg/L.\n"},
      {"g/kgs", true, "Mol/kgw", false, "g/kgs",
       "ERROR: Units for master species, g/kg solution, are not compatible with default units, "
       "mol/kg water.\n"},
      {"mg/kg", false, "mg/l", false, "mg/kg", "ERROR: Unknown unit, mg/kg.\n"},
  };
  for (const Case& c : cases) {
    std::string units = c.units;
    EXPECT_EQ(normalize_units(run.driver, units, c.alkalinity, true, c.default_units, true),
              c.accepted)
        << c.units;
    // A refused unit can still have been rewritten: mmol/kgw fails against mg/l but comes back as
    // mMol/kgw. The unknown mg/kg stays as written.
    EXPECT_EQ(units, c.normalised) << c.units;
    EXPECT_EQ(take_output(), c.message) << c.units;
    // Without printing the verdict is the same and nothing is written.
    units = c.units;
    EXPECT_EQ(normalize_units(run.driver, units, c.alkalinity, true, c.default_units, false),
              c.accepted);
    EXPECT_EQ(take_output(), "");
  }
  EXPECT_EQ(run.driver.input_error_count, 0);  // counting is the callers' business
}

// ------------------------------------------------------------ the block

TEST_F(SolutionBlock, EveryKindOfLineIsStoredAsWritten) {
  solution& s = read(
      "SOLUTION 3-5 Well water\n"
      "  temp 12.5\n"
      "  -dens 1.02\n"
      "  units mg/l\n"
      "  pH 7.5 charge\n"
      "  -pe 8.1\n"
      "  -redox Fe(3)/Fe(2)\n"
      "  Ca 40.1\n"
      "  Alkalinity 2.0 mmol/l as HCO3\n"
      "  C 1.2 CO2(g) -3.5\n"
      "  Fe(+2) 0.1 Fe(+2)/Fe(3)\n"
      "  S(6) 96 as SO4\n"
      "  Na 23 mg/liter gfw 22.99 pe\n"
      "  Cl 1 Halite\n"
      "  13C -12.0 1.0\n"
      "  -isotope 34S 20\n"
      "  -water 0.5\n",
      3);
  EXPECT_EQ(run.driver.input_error_count, 0) << take_output();
  EXPECT_EQ(s.user_number, 3);
  EXPECT_EQ(s.user_number_end, 5);
  EXPECT_EQ(s.description, "Well water");
  EXPECT_TRUE(s.newly_defined);
  EXPECT_DOUBLE_EQ(s.temp_c, 12.5);
  EXPECT_DOUBLE_EQ(s.density, 1.02);
  EXPECT_DOUBLE_EQ(s.ph, 7.5);
  EXPECT_DOUBLE_EQ(s.pe_value, 8.1);
  EXPECT_DOUBLE_EQ(s.mass_water, 0.5);
  EXPECT_EQ(s.units, "mg/l");
  // Two couples, although three lines name one besides pe: the Fe line writes Fe(+2)/Fe(3) and
  // -redox writes Fe(3)/Fe(2). Both are stored as Fe(2)/Fe(3), lower valence first, so the second
  // use finds the existing entry.
  ASSERT_EQ(s.redox_couples.size(), 2u);
  EXPECT_EQ(s.redox_couples[0].name, "pe");
  EXPECT_EQ(s.redox_couples[1].name, "Fe(2)/Fe(3)");
  EXPECT_EQ(s.default_couple, 1);

  // One row for each expected entry of totals, in input order. couple is an index into
  // redox_couples: 0 is pe, which the Na line asks for, and 1 is the default set by -redox. The pH
  // line has a row, as H(1), because it names a constraint; the -pe line names none and has no
  // row. A gfw of 0 means none was written.
  struct Expected {
    const char* description;
    double value;
    const char* units;
    const char* as;
    double gfw;
    int couple;
    const char* constraint;
    double si;
  } expected[] = {
      {"H(1)", 7.5, "mg/l", "", 0, 1, "charge", 0},
      {"Ca", 40.1, "mg/l", "", 0, 1, "", 0},
      {"Alkalinity", 2.0, "meq/l", "HCO3", 0, 1, "", 0},
      {"C", 1.2, "mg/l", "", 0, 1, "CO2(g)", -3.5},
      {"Fe(2)", 0.1, "mg/l", "", 0, 1, "", 0},
      {"S(6)", 96, "mg/l", "SO4", 0, 1, "", 0},
      {"Na", 23, "mg/l", "", 22.99, 0, "", 0},
      {"Cl", 1, "mg/l", "", 0, 1, "Halite", 0},
  };
  // The loop indexes both lists with i, so a difference in size has to end the test here.
  ASSERT_EQ(s.totals.size(), std::size(expected));
  for (size_t i = 0; i < s.totals.size(); ++i) {
    const concentration& c = s.totals[i];
    const Expected& e = expected[i];
    EXPECT_EQ(c.description, e.description);
    EXPECT_DOUBLE_EQ(c.input_value, e.value) << e.description;
    EXPECT_EQ(c.units, e.units) << e.description;
    EXPECT_EQ(c.as, e.as) << e.description;
    EXPECT_DOUBLE_EQ(c.gfw, e.gfw) << e.description;
    EXPECT_EQ(c.couple_index, e.couple) << e.description;
    EXPECT_EQ(c.constraint_name, e.constraint) << e.description;
    // Halite is given without a number, so its target is 0; CO2(g) carries the -3.5 written after
    // it.
    EXPECT_DOUBLE_EQ(c.target_si, e.si) << e.description;
  }
  ASSERT_EQ(s.isotopes.size(), 2u);
  EXPECT_DOUBLE_EQ(s.isotopes[0].isotope_number, 13);
  EXPECT_EQ(s.isotopes[0].elt_name, "C");
  EXPECT_DOUBLE_EQ(s.isotopes[0].ratio, -12.0);
  EXPECT_DOUBLE_EQ(s.isotopes[0].ratio_uncertainty, 1.0);
  EXPECT_DOUBLE_EQ(s.isotopes[1].isotope_number, 34);
  EXPECT_EQ(s.isotopes[1].elt_name, "S");
  // A missing uncertainty is marked with NOT_GIVEN, so it can be told from a written value such as
  // the 1.0 of 13C.
  EXPECT_DOUBLE_EQ(s.isotopes[1].ratio_uncertainty, NOT_GIVEN);

  std::string out = take_output();
  EXPECT_EQ(count_of(out, "WARNING: Alkalinity given in moles, assumed to be equivalents.\n"), 1);
  EXPECT_TRUE(run.use.solution.in_use);
  // The block covers 3-5, and the first number of the range is the one put to use.
  EXPECT_EQ(run.use.solution.number, 3);
}

TEST_F(SolutionBlock, DefaultsAndOptionsWithoutValues) {
  solution& s = read(
      "SOLUTION\n"
      "  -temp 40\n"
      "  -temp\n"     // no number: back to 25
      "  -density\n"  // unchanged
      "  -water\n"    // 1
      "  -units mmol/kg water\n"
      "  -redox pe\n"
      "  pH 6.5\n"    // no constraint: no entry
      "  pe\n"        // no number: unchanged
      "  -p 6.8\n");  // abbreviation of ph
  EXPECT_EQ(run.driver.input_error_count, 0) << take_output();
  EXPECT_EQ(s.user_number, 1);
  EXPECT_EQ(s.description, "");
  EXPECT_DOUBLE_EQ(s.temp_c, 25);
  EXPECT_DOUBLE_EQ(s.density, 1);
  EXPECT_DOUBLE_EQ(s.mass_water, 1);
  EXPECT_EQ(s.units, "mMol/kgw");
  EXPECT_EQ(s.default_couple, 0);
  // pH was first set to 6.5; the later line wins.
  EXPECT_DOUBLE_EQ(s.ph, 6.8);
  EXPECT_DOUBLE_EQ(s.pe_value, 4);
  EXPECT_TRUE(s.totals.empty());
  EXPECT_DOUBLE_EQ(s.mu, 1e-7);
  EXPECT_DOUBLE_EQ(s.water_activity, 1);
  // The pe couple carries a copy of the electron's reaction.
  ASSERT_EQ(s.redox_couples.size(), 1u);
  // The electron's reaction is held by pointer in the database, so it is checked for null before
  // its terms are compared.
  const reaction* electron = run.db.find_species("e-")->read_reaction.get();
  ASSERT_NE(electron, nullptr);
  ASSERT_EQ(s.redox_couples[0].read_reaction.terms.size(), electron->terms.size());
  ASSERT_FALSE(electron->terms.empty());
  // Copying the reaction copies the pointers in its terms, so they still lead to the database's
  // own species.
  EXPECT_EQ(s.redox_couples[0].read_reaction.terms[0].species, run.db.find_species("e-"));
}

TEST_F(SolutionBlock, AnotherBlockOfTheSameNumberReplacesTheSolution) {
  read_input(
      "SOLUTION 2\n  Ca 1\n  Na 2\n"
      "SOLUTION 1\n  Cl 1\n"
      "SOLUTION 2 again\n  pH 8 Calcite 0.5\n");
  auto& list = run.entities.solutions;
  ASSERT_EQ(list.size(), 2u);
  // The list is in order of number, not of input: solution 2 was read first but stands second.
  EXPECT_EQ(list[0].user_number, 1);
  EXPECT_EQ(list[1].user_number, 2);
  EXPECT_EQ(list[1].description, "again");
  // Replacing is not merging: Ca and Na of the first SOLUTION 2 are gone, and what remains is the
  // entry made by the pH line and its Calcite constraint.
  ASSERT_EQ(list[1].totals.size(), 1u);
  EXPECT_EQ(list[1].totals[0].description, "H(1)");
  EXPECT_EQ(list[1].totals[0].constraint_name, "Calcite");
  EXPECT_DOUBLE_EQ(list[1].totals[0].target_si, 0.5);
  EXPECT_DOUBLE_EQ(list[1].ph, 8);
  // The first SOLUTION of the simulation is the one its batch reaction uses.
  EXPECT_EQ(run.use.solution.number, 2);
}

TEST_F(SolutionBlock, AHugeRangeIsOneRecord) {
  solution& s = read("SOLUTION 1-1000000\n  Ca 1\n");
  EXPECT_EQ(run.entities.solutions.size(), 1u);
  EXPECT_EQ(s.user_number_end, 1000000);
}

TEST_F(SolutionBlock, AcidWatersMayHaveNegativeAlkalinityPhAndPe) {
  solution& s = read("SOLUTION\n  pH -0.5\n  pe -3 O2(g) -10\n  Alkalinity -0.5 meq/kg w\n");
  EXPECT_EQ(run.driver.input_error_count, 0) << take_output();
  EXPECT_DOUBLE_EQ(s.ph, -0.5);
  EXPECT_DOUBLE_EQ(s.pe_value, -3);
  ASSERT_EQ(s.totals.size(), 2u);
  // A pe line with a phase is stored as an entry for E, as a pH line with a constraint is for
  // H(1).
  EXPECT_EQ(s.totals[0].description, "E");
  EXPECT_DOUBLE_EQ(s.totals[0].target_si, -10);
  EXPECT_DOUBLE_EQ(s.totals[1].input_value, -0.5);
  // The unit was written as two words, meq/kg w, which are joined before it is recognised.
  EXPECT_EQ(s.totals[1].units, "meq/kgw");
}

// ------------------------------------------------------------ faulty lines

struct FaultyLine {
  // Becomes the last part of the test's name, where GoogleTest accepts letters, digits and
  // underscores but no spaces, and where two rows may not share a name.
  const char* name;
  const char* lines;  // after "SOLUTION 1\n"
  const char* message;
  // The count after the whole text, not the number of faulty lines: the rows UnknownOption and
  // NoName have one bad line each and expect 2.
  int input_errors;
  const char* quoted = nullptr;  // the line as read, reported after the message
};

// GoogleTest finds this overload through the argument's namespace and uses it to print the
// parameter; otherwise it would show the raw bytes of the struct.
void PrintTo(const FaultyLine& c, std::ostream* os) { *os << c.name; }

class SolutionFaultyLines : public SolutionBlock,
                            public ::testing::WithParamInterface<FaultyLine> {};

TEST_P(SolutionFaultyLines, GetTheirMessageAndCount) {
  const FaultyLine& c = GetParam();
  read_input(std::string("SOLUTION 1\n") + c.lines);
  std::string out = take_output();
  // The line break is part of the search, so a longer message that merely begins with this text
  // does not match.
  EXPECT_NE(out.find(std::string("ERROR: ") + c.message + "\n"), std::string::npos) << out;
  EXPECT_EQ(run.driver.input_error_count, c.input_errors) << out;
  if (c.quoted != nullptr) {
    // Searching for both lines as one string proves that the quoted line follows its message
    // directly.
    std::string quoted = std::string(c.message) + "\nERROR: " + c.quoted + "\n";
    EXPECT_NE(out.find(quoted), std::string::npos) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Solution, SolutionFaultyLines,
    ::testing::Values(
        FaultyLine{"UnknownOption", "  -tmp 10\n", "Unknown option.", 1,
                   "  -tmp 10"},
        FaultyLine{"NoName", "  ca 1\n",
                   "No element or master species given for concentration input.", 2},
        FaultyLine{"NotANumber", "  Ca x\n", "Concentration data error for Ca in solution input.",
                   1},
        FaultyLine{"GfwNotANumber", "  Ca 1 gfw x\n", "Expecting gram formula weight.", 1},
        FaultyLine{"SiNotANumber", "  Ca 1 Calcite x\n", "Expected saturation index.", 1},
        FaultyLine{"CoupleWithoutValence", "  Fe 1 Fe/Fe(3)\n",
                   "Element name must be followed by parentheses in redox couple, Fe/Fe(3).", 1},
        FaultyLine{"RedoxOfTwoElements", "  -redox Fe(2)/S(6)\n",
                   "Redox couple must be two redox states of the same element, Fe(2)/S(6).", 1},
        FaultyLine{"UnknownUnits", "  -units furlongs\n", "Unknown unit, furlongs.", 1},
        FaultyLine{"IncompatibleUnits", "  -units mg/l\n  Ca 1 mmol/kgw\n",
                   "Units for master species Ca, mmol/kg water, are not compatible with default "
                   "units, mg/L.",
                   1},
        FaultyLine{"EquivalentsOfCalcium", "  Ca 1 meq/l\n",
                   "Only alkalinity can be entered in equivalents.", 1},
        FaultyLine{"SolutionUnitsInEquivalents", "  -units meq/l\n  Alkalinity 1\n  Ca 1\n",
                   "Only alkalinity can be entered in equivalents.", 1},
        FaultyLine{"WaterNotANumber", "  -water x\n",
                   "Expected numeric value for mass of water in solution.", 1},
        FaultyLine{"IsotopeWithoutNumber", "  -isotope C13 1\n",
                   "Expected isotope name to begin with an isotopic number.", 1},
        FaultyLine{"IsotopeLineStartingWithMinus", "  -5 C\n",
                   "Expected isotope name to begin with an isotopic number.", 1},
        FaultyLine{"IsotopeWithoutElement", "  13c -12\n", "Expecting element name.", 1,
                   "  13c -12"},
        FaultyLine{"IsotopeWithoutRatio", "  13C\n", "Expected numeric value for isotope ratio.",
                   1},
        FaultyLine{"IsotopeUncertainty", "  13C -12 x\n",
                   "Expected numeric value for uncertainty in isotope ratio.", 1},
        FaultyLine{"NaN", "  Ca nan mg/l\n", "Concentration for Ca is not a finite number, nan.", 1,
                   "  Ca nan mg/l"},
        FaultyLine{"Overflow", "  Na 1e999\n",
                   "Concentration for Na is not a finite number, 1e999.", 1, "  Na 1e999"},
        FaultyLine{"Negative", "  Ca -1\n", "Negative concentration for Ca in solution input.", 1,
                   "  Ca -1"},
        FaultyLine{"ZeroDensity", "  -density 0\n", "Expected a density greater than zero.", 1,
                   "  density 0"},
        FaultyLine{"NegativeWater", "  -water -1\n", "Expected a mass of water greater than zero.",
                   1, "  water -1"}),
    [](const ::testing::TestParamInfo<FaultyLine>& info) { return std::string(info.param.name); });

TEST_F(SolutionBlock, FaultyLinesAddNothingAndAreAllListedBeforeTheStop) {
  read_input(
      "SOLUTION 1\n"
      "  Ca x\n"
      "  Na 1\n"
      "  Cl -2\n"
      "  13C\n"
      "  Xx 1\n"  // unknown to the database: a warning, not an error
      "  -units furlongs\n");
  solution& s = *run.entities.solutions.find(1);
  // Na and Xx remain. Ca x and Cl -2 add no entry, and an element the database does not know is
  // still kept while reading.
  ASSERT_EQ(s.totals.size(), 2u);
  EXPECT_EQ(s.totals[0].description, "Na");
  EXPECT_TRUE(s.isotopes.empty());
  // One error each for Ca, Cl, 13C and the units line.
  EXPECT_EQ(run.driver.input_error_count, 4);
  EXPECT_THROW(prepare_simulation(run), Fatal);
  std::string out = take_output();
  size_t a = out.find("Concentration data error for Ca");
  size_t b = out.find("Negative concentration for Cl");
  size_t c = out.find("Expected numeric value for isotope ratio.");
  size_t d = out.find("Unknown unit, furlongs.");
  // Xx stands before the units line in the input, yet its warning is expected after the units
  // error, because elements are looked up in the database during preparation and not while
  // reading.
  size_t w =
      out.find("WARNING: Could not find element in database, Xx.\n\tConcentration is set to zero.");
  size_t stop = out.find("ERROR: Calculations terminating due to input errors.");
  // The comparisons below also show that the earlier messages exist: npos is the largest value, so
  // a missing one cannot be less than the next. The last position has no successor to fail against
  // and needs its own check.
  ASSERT_NE(stop, std::string::npos) << out;
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, d);
  EXPECT_LT(d, w);
  EXPECT_LT(w, stop);
}

TEST_F(SolutionBlock, HostileLinesEndInMessages) {
  std::string lines = "SOLUTION 1\n  Na 1 " + std::string(200000, 'x') + "\n";
  lines += "  Ca 1 kg " + std::string(20000, ' ') + "\n";
  lines += "  Cl \x01\x02\x7f 3\n";
  lines += "  Fe 1 " + std::string(5000, '/') + "\n";
  lines += "  Na 1";
  for (int i = 0; i < 300000; ++i) lines += " kg";
  lines += "\n";
  read_input(lines);
  EXPECT_GT(run.driver.input_error_count, 0);
  EXPECT_EQ(reader.next_keyword_number, KEY_EOF);
}

// ------------------------------------------------------------ preparation

TEST_F(SolutionBlock, PreparationSortsAndZeroesUnknownElements) {
  read_input(
      "SOLUTION 1\n"
      "  Na 2\n  pe 4 O2(g) -0.7\n  ca 1\n  Xx 3\n  Cl 4\n  pH 7 charge\n  Alkalinity 1\n"
      "  34S 20\n  13C -12\n  2H -50\n  18O -5\n  12C 1\n");
  EXPECT_EQ(run.driver.input_error_count, 2);  // "ca" starts with a lower-case letter
  run.driver.input_error_count = 0;
  take_output();
  reading.db.sort_masters();
  prepare_solutions(run);
  const solution& s = *run.entities.solutions.find(1);
  std::vector<std::string> names;
  for (const concentration& c : s.totals) names.push_back(c.description);
  EXPECT_EQ(names, (std::vector<std::string>{"Alkalinity", "Cl", "E", "H(1)", "Na", "Xx"}));
  EXPECT_DOUBLE_EQ(s.totals[5].input_value, 0);
  EXPECT_DOUBLE_EQ(s.totals[4].input_value, 2);
  std::vector<std::string> isotopes;
  for (const isotope& i : s.isotopes)
    isotopes.push_back(std::to_string(static_cast<int>(i.isotope_number)) + i.elt_name);
  EXPECT_EQ(isotopes, (std::vector<std::string>{"12C", "13C", "2H", "18O", "34S"}));
  EXPECT_EQ(take_output(),
            "WARNING: Could not find element in database, Xx.\n\tConcentration is set to zero.\n");
  EXPECT_EQ(run.driver.input_error_count, 0);
}

TEST(SolutionNumbering, UnnumberedSolutionsFollowTheLargestNumber) {
  Settings settings;
  Driver driver(settings);
  // Builds a record with just the fields that numbering looks at; -1 stands for a solution without
  // a number.
  auto make = [](entity_list<solution>& list, int first, int last, bool fresh) {
    solution& s = list.append(solution{});
    s.user_number = first;
    s.user_number_end = last;
    s.newly_defined = fresh;
  };
  entity_list<solution> list;
  make(list, -1, -1, true);
  make(list, 1, 4, false);
  make(list, -1, -1, true);
  make(list, 7, 7, true);
  make(list, -2, -2, false);  // working copy of a batch reaction: left alone
  number_new_solutions(list, driver, 0);
  // The largest number in the whole list is found before any is given out: 7 comes after list[0],
  // which still gets 8. The next unnumbered one gets 9, for both ends of its range.
  EXPECT_EQ(list[0].user_number, 8);
  EXPECT_EQ(list[2].user_number, 9);
  EXPECT_EQ(list[2].user_number_end, 9);
  EXPECT_EQ(list[4].user_number, -2);

  entity_list<solution> after_cells;
  make(after_cells, 3, 3, true);
  make(after_cells, -1, -1, true);
  number_new_solutions(after_cells, driver, 20);
  // The last argument is a number already taken elsewhere: the larger of 3 and 20 is 20, so
  // counting goes on at 21.
  EXPECT_EQ(after_cells[1].user_number, 21);

  entity_list<solution> alone;
  make(alone, -1, -1, true);
  number_new_solutions(alone, driver, 0);
  // With no numbers in the list and 0 passed in, the first one given is 1.
  EXPECT_EQ(alone[0].user_number, 1);
  EXPECT_EQ(driver.input_error_count, 0);

  entity_list<solution> full;
  // This range uses up the largest int, and one more would overflow. The unnumbered solution
  // therefore keeps its -1 and an input error is counted.
  make(full, 1, INT_MAX, true);
  make(full, -1, -1, true);
  number_new_solutions(full, driver, 0);
  EXPECT_EQ(full[1].user_number, -1);
  EXPECT_EQ(driver.input_error_count, 1);
}

TEST(SolutionRecord, WithoutAnElectronOneIsMadeForThePeCouple) {
  ChemDatabase db;
  solution s = new_solution(db);
  species* electron = db.find_species("e-");
  ASSERT_NE(electron, nullptr);
  EXPECT_DOUBLE_EQ(electron->z, -1);
  ASSERT_NE(electron->read_reaction, nullptr);
  ASSERT_EQ(s.redox_couples.size(), 1u);
  EXPECT_EQ(s.redox_couples[0].name, "pe");
  ASSERT_EQ(s.redox_couples[0].read_reaction.terms.size(), 2u);
  EXPECT_EQ(s.redox_couples[0].read_reaction.terms[0].species, electron);
  EXPECT_TRUE(s.newly_defined);
  EXPECT_EQ(s.units, "");
  // A second solution reuses the electron.
  new_solution(db);
  EXPECT_EQ(db.species_array().size(), 1u);
}

}  // namespace
}  // namespace velquar::testing
