// Messages raised after an input has been read, about a line of it, name the
// file and line on the screen ("in:4: ERROR: ..."), and a name the database
// does not know gets the nearest known one; an unknown option is reported
// once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/velquar_run.h"

namespace velquar::testing {
namespace {

const std::string DATABASE = std::string(VELQUAR_TEST_DIR) + "/../database/velquar.dat";

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

struct Case {
  const char* name;
  const char* input;
  std::vector<std::string> screen;  // lines the screen must hold, each whole
  int exit_code = 1;
};

TEST(LocatedMessages, NameTheLineTheyConcernAndTheNearestName) {
  const Case cases[] = {
      {"pure phase", "SOLUTION 1\nEQUILIBRIUM_PHASES 1\n Calcite 0 1\n Calcit 0 1\nEND\n",
       {"in:4: ERROR: Phase not found in data base, Calcit. (did you mean Calcite?)"}},
      {"solid-solution component",
       "SOLUTION 1\nSOLID_SOLUTIONS 1\n CaSr\n  -comp Calcite 0.1\n  -comp Strontianit 0\nEND\n",
       {"in:5: ERROR: Phase not found in data base, Strontianit, assemblage 1. (did you mean Strontianite?)"}},
      {"gas", "SOLUTION 1\nGAS_PHASE 1\n -fixed_volume\n CO2(gg) 0.1\n N2(g) 0.5\nEND\n",
       {"in:4: ERROR: Gas not found in PHASES data base, CO2(gg). (did you mean CO2(g)?)"}},
      {"kinetic formula", "SOLUTION 1\nKINETICS 1\nCalcite\n -m 1\n -formula Calcit 1\nEND\n",
       {"in:5: ERROR: Element or phase not defined in database, Calcit. (did you mean Calcite?)"}},
      {"kinetic rate name as formula", "SOLUTION 1\nKINETICS 1\n -steps 10\nCalcitte\n -m 1\nEND\n",
       {"in:4: ERROR: Element or phase not defined in database, Calcitte. (did you mean Calcite?)"}},
      {"rate of a kinetic reactant",
       "RATES\nCalcite\n-start\n10 SAVE 0\n-end\nSOLUTION 1\nKINETICS 1\nCalcit\n -formula CaCO3\n -m 1\nEND\n",
       {"in:8: ERROR: Rate not found for Calcit (did you mean Calcite?)"}},
      {"solution of USE", "SOLUTION 1\nEND\nUSE solution 5\nEQUILIBRIUM_PHASES 1\n Calcite 0 0\nEND\n",
       {"in:3: ERROR: Solution 5 not found."}},
      {"other entity of USE", "SOLUTION 1\nEND\nUSE solution 1\nUSE exchange 4\nEND\n",
       {"in:4: ERROR: Exchange 4 not found."}},
      {"solution of MIX", "SOLUTION 1\nEND\nMIX 1\n 1 0.5\n 7 0.5\nEND\n", {"in:5: ERROR: Solution 7 not found."}},
      {"solution of -equilibrate", "SOLUTION 1\nEND\nEXCHANGE 1\n -equilibrate 9\n X 0.1\nEND\n",
       {"in:3: ERROR: Solution 9 not found."}},
      {"advection", "SOLUTION 1-2\nEND\nADVECTION\n -cells 2\n -shifts 1\nEND\n",
       {"in:3: ERROR: Solution 0 is needed for advection, but is not defined.",
        "ERROR: Program terminating due to input errors."}},
      {"transport", "SOLUTION 0-2\nEND\nSOLUTION 5\nEND\nTRANSPORT\n -cells 3\n -shifts 1\nEND\n",
       {"in:5: ERROR: Solution 3 is needed for transport, but is not defined.",
        "ERROR: Program terminating due to input errors."}},
      {"unit of a concentration", "SOLUTION 1\n -units mg/l\n Na 20\n Ca 1 mmol/kgw\n Cl 2\nEND\n",
       {"in:4: ERROR: Units for master species Ca, mmol/kg water, are not compatible with default units, mg/L.",
        "ERROR: Calculations terminating due to input errors."}},
      {"element not in the database", "SOLUTION 1\n pH 7\n Ca 1\n Mgg 1\n Cl 2 charge\nEND\n",
       {"in:4: WARNING: Could not find element in database, Mgg.", "\tConcentration is set to zero. (did you mean Mg?)"},
       0},
      {"unit of a row of SOLUTION_SPREAD", "SOLUTION_SPREAD\n -units mg/l\nNa\tCa\n1\t2\n3\t4 mmol/kgw\nEND\n",
       {"in:5: ERROR: Units for master species Ca, mmol/kg water, are not compatible with default units, mg/L."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scratch s;
    s.write("in", c.input);
    RunResult r = s.run({"in", "out", DATABASE});
    EXPECT_EQ(r.exit_code, c.exit_code) << r.screen;
    for (const std::string& line : c.screen)
      EXPECT_NE(r.screen.find("\n" + line + "\n"), std::string::npos) << line << "\n" << r.screen;
    // The output file keeps the messages without place or hint.
    const std::string out = s.read("out");
    EXPECT_EQ(out.find("in:"), std::string::npos) << out;
    EXPECT_EQ(out.find("did you mean"), std::string::npos) << out;
  }
}

// Every block reports an unknown option once (with its nearest option) and
// counts it as one input error.
TEST(LocatedMessages, AnUnknownOptionIsReportedOnce) {
  const char* blocks[] = {
      "SOLUTION 1\n -tempp 20\n",
      "EXCHANGE 1\n -equilibriate 1\n X 0.1\n",
      "SURFACE 1\n -equilibriate 1\n Hfo_wOH 1e-3 600 1\n",
      "GAS_PHASE 1\n -volumee 1\n",
      "SOLID_SOLUTIONS 1\n ss\n  -comp Calcite 0\n  -compp Siderite 0\n",
      "KINETICS 1\nCalcite\n -formulae CaCO3\n",
      "INVERSE_MODELING 1\n -solutionz 1 2\n",
      "ADVECTION\n -cellz 2\n",
      "TRANSPORT\n -cellz 2\n",
      "PRINT\n -specie false\n -speciesx true\n",
      "KNOBS\n -iterationz 50\n",
      "SELECTED_OUTPUT\n -file sel.txt\n -totalz Ca\n",
      "RATES\nCalcite\n -starr\n",
      "USER_PUNCH\n -headingz a\n",
      "SOLUTION_SPREAD\n -unitz mg/l\n",
      "LLNL_AQUEOUS_MODEL_PARAMETERS\n -temperaturez 25\n",
  };
  for (const char* block : blocks) {
    SCOPED_TRACE(block);
    Scratch s;
    s.write("in", std::string(block) + "END\n");
    RunResult r = s.run({"in", "out", DATABASE});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(count(r.screen, ": ERROR: Unknown option."), 1u) << r.screen;
    EXPECT_EQ(count(r.screen, "Unknown input in"), 0u) << r.screen;
    const size_t at = r.screen.find(": ERROR: Unknown option.");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.screen.compare(r.screen.rfind('\n', at) + 1, 3, "in:"), 0) << r.screen;
    EXPECT_EQ(count(s.read("out"), "ERROR: Unknown option.\n"), 1u);
  }
}

}  // namespace
}  // namespace velquar::testing
