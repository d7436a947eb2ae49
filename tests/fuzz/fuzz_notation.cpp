// libFuzzer harness: the chemical notation. Every parser of formulas,
// species names, charges, equations and redox couples on the fuzzed text
// must end with OK or ERROR within the text.
#include <cstdlib>

#include "base/driver.h"
#include "base/settings.h"
#include "base/status.h"
#include "chem/notation.h"
#include "fuzz_support.h"

using namespace velquar;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = fuzz::text_of(data, size);
  Settings settings;
  Driver driver(settings);
  driver.screen_stream = Stream();
  ChemDatabase db;
  parse_context ctx;

  elt_list elements;
  for (bool defines_species : {true, false}) {
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    const int status = parse_equation(db, ctx, driver, text, elements, defines_species);
    check(status == OK || status == ERROR);
    if (status == OK) {
      const int balance = check_reaction_balance(db, ctx, driver, defines_species);
      check(balance == OK || balance == ERROR);
    }
  }
  for (bool valence_states : {false, true}) {
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    std::size_t cursor = 0;
    const int status = valence_states ? get_secondary_in_species(db, ctx, driver, text, cursor, 1.0)
                                      : get_elts_in_species(db, ctx, driver, text, cursor, 1.0);
    check(status == OK || status == ERROR);
    check(cursor <= text.size());
    if (status == OK) save_elt_work(ctx);
  }
  {
    // The same over the database as the calculations see it.
    const ChemDatabase& prepared = db;
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    std::size_t cursor = 0;
    const int status = get_secondary_in_species(prepared, ctx, driver, text, cursor, 2.0);
    check(status == OK || status == ERROR);
    check(cursor <= text.size());
  }
  {
    std::size_t cursor = 0;
    std::string name;
    double z = 0;
    const int token = get_token(driver, text, cursor, name, z);
    check(token == OK || token == ERROR);
    check(cursor <= text.size());
    std::string charge = text;
    const int status = read_charge(driver, charge, z);
    check(status == OK || status == ERROR);
    cursor = 0;
    double coef = 0;
    const int c = get_coef(driver, text, cursor, coef);
    check(c == OK || c == ERROR);
    check(cursor <= text.size());
  }
  std::string couple = text;
  const int redox = parse_redox_couple(driver, couple);
  check(redox == OK || redox == ERROR);
  double weight = 0;
  const int w = formula_weight(db, ctx, driver, text, weight);
  check(w == OK || w == ERROR);
  return 0;
}
