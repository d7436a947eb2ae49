// Random texts over the characters of the notation through every parser:
// each call must end with OK or ERROR, within the text (run under the
// sanitizers by CI).
#include <random>
#include <string>

#include "chem/notation.h"
#include "chem_fixture.h"

namespace velquar::testing {
namespace {

using ChemNotationRobustness = ChemFixture;

TEST_F(ChemNotationRobustness, RandomTextsNeverCrashAnyParser) {
  // Characters listed twice, such as parentheses, signs and colons, are drawn more often, which
  // favours nesting and broken charges. The last one is a control character that the equation
  // parser rejects.
  static const std::string alphabet = "CaFeSOHe()()++--==..::__//0123456789 \t\x01";
  // The fixed seed makes a failing text come back on the next run.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<size_t> length(0, 300);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (size_t n = length(random); n > 0; --n) text.push_back(alphabet[pick(random)]);
    SCOPED_TRACE(text);
    elt_list elements;
    for (bool defines_species : {true, false}) {
      int status = parse_equation(db, ctx, driver, text, elements, defines_species);
      if (status == OK) {
        // Runs only after a successful parse, because it reads the work reaction that
        // parse_equation leaves in ctx.
        int balance = check_reaction_balance(db, ctx, driver, defines_species);
        ASSERT_TRUE(balance == OK || balance == ERROR);
      }
      ASSERT_TRUE(status == OK || status == ERROR);
    }
    for (bool valence_states : {false, true}) {
      // Both element parsers add to the shared ctx, and a text that failed halfway may leave
      // elements and open parentheses there.
      ctx.elt_work.clear();
      ctx.paren_depth = 0;
      size_t cursor = 0;
      int status = valence_states ? get_secondary_in_species(db, ctx, driver, text, cursor, 1.0)
                                  : get_elts_in_species(db, ctx, driver, text, cursor, 1.0);
      ASSERT_TRUE(status == OK || status == ERROR);
      // The cursor may stand at the end of the text but not beyond it.
      ASSERT_LE(cursor, text.size());
    }
    // The couple is rewritten in place, so a copy is passed and the text stays intact for
    // formula_weight.
    std::string couple = text;
    int status = parse_redox_couple(driver, couple);
    ASSERT_TRUE(status == OK || status == ERROR);
    double weight;
    status = formula_weight(db, ctx, driver, text, weight);
    ASSERT_TRUE(status == OK || status == ERROR);
  }
}

}  // namespace
}  // namespace velquar::testing
