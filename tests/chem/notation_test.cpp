// Charges, coefficients, species names, formulas, reaction equations, their
// balance checks and redox couples, each against a table of cases with the
// exact messages a user sees.
#include <string>
#include <vector>

#include "chem/notation.h"
#include "chem_fixture.h"

namespace velquar::testing {
namespace {

using ChemNotation = ChemFixture;

// read_charge changes its text argument to one spelling for each charge, so that species written
// as "Na+1" and "Na+" later get the same name.
TEST_F(ChemNotation, ReadChargeNormalisesEqualChargesToEqualText) {
  struct Case {
    std::string text;
    bool ok;
    double z;
    std::string normalised;  // or the message
  };
  // A charge of one is written as the sign alone, zero as empty text, and whole numbers without
  // decimals: "+1" gives "+", "+0.0" gives "" and "-2.0" gives "-2".
  const std::vector<Case> cases = {
      {"", true, 0, ""},
      {"+", true, 1, "+"},
      {"++", true, 2, "+2"},
      {"---", true, -3, "-3"},
      {"+1", true, 1, "+"},
      {"-1", true, -1, "-"},
      {"+2", true, 2, "+2"},
      {"-2.0", true, -2, "-2"},
      {"+2.00", true, 2, "+2"},
      {"+0", true, 0, ""},
      {"+0.0", true, 0, ""},
      {"+010", true, 8, "+8"},  // a leading 0 means octal
      {"+2.5", true, 2.5, "+2.5"},
      {"+2.05", true, 2.05, "+2.05"},
      {"2", false, 0, "ERROR: Character string for charge does not start with + or -,\t2.\n"},
      {"+2+", false, 0, "ERROR: Error in character string for charge, +2+.\n"},
      {"+2.0+", false, 0, "ERROR: Error in character string for charge, +2.0+.\n"},
      {"+2.5.1", false, 0, "ERROR: Error in character string for charge, +2.5.1.\n"},
      {"+.5", false, 0, "ERROR: Error in character string for charge, +.5.\n"},
      {"+-", false, 0, "ERROR: Error in character string for charge, +-.\n"},
      {"+99999999999999999999", false, 0,
       "ERROR: Error in character string for charge, +99999999999999999999.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("charge \"" + c.text + "\"");
    std::string charge = c.text;
    // No row expects -99, so a charge that was not set shows up.
    double z = -99;
    int status = read_charge(driver, charge, z);
    // Read once for each case, because take_output returns only what is new since its last call.
    std::string out = take_output();
    if (c.ok) {
      EXPECT_EQ(status, OK);
      EXPECT_DOUBLE_EQ(z, c.z);
      EXPECT_EQ(charge, c.normalised);
      EXPECT_EQ(out, "");
    } else {
      // For a rejected text only the status and the message are checked, not z or the text.
      EXPECT_EQ(status, ERROR);
      EXPECT_EQ(out, c.normalised);
    }
  }
}

// A term that starts with a letter or a parenthesis has the coefficient 1 and nothing is consumed.
// A lone sign counts as 1 or -1 and is consumed.
TEST_F(ChemNotation, GetCoefReadsSignsAndNumbersBeforeATerm) {
  struct Case {
    std::string text;
    bool ok;
    double value;
    size_t consumed;
    std::string message;
  };
  // The row of 201 digits is one over the limit of 200 characters.
  const std::vector<Case> cases = {
      {"Ca+2", true, 1, 0, ""},
      {"(CO3)2", true, 1, 0, ""},
      {"NaN", true, 1, 0, ""},  // a name, not a number
      {"+Ca", true, 1, 1, ""},
      {"-Ca", true, -1, 1, ""},
      {"2H2O", true, 2, 1, ""},
      {"0.5O2", true, 0.5, 3, ""},
      {"+2Cl-", true, 2, 2, ""},
      {"-2H+", true, -2, 2, ""},
      {"=X", false, 0, 0, "ERROR: Illegal equation construct detected in get_coef.\n\t=X.\n"},
      {"", false, 0, 0, "ERROR: Illegal equation construct detected in get_coef.\n\t.\n"},
      {"1.2.3X", false, 0, 0, "ERROR: Error converting coefficient in get_coef, 1.2.3.\n"},
      {"+=", false, 0, 0, "ERROR: Error converting coefficient in get_coef, +.\n"},
      {std::string(201, '9') + "X", false, 0, 0,
       "ERROR: Coefficient has more than MAX_LENGTH characters.\n"},
  };
  // Traced for "-2H+": the sign and the digit are read, the value is -2 and the cursor stops at 2,
  // on the H where the species name begins.
  for (const Case& c : cases) {
    SCOPED_TRACE("coefficient \"" + c.text + "\"");
    size_t cursor = 0;
    double value = -99;
    int status = get_coef(driver, c.text, cursor, value);
    std::string out = take_output();
    EXPECT_EQ(status, c.ok ? OK : ERROR);
    EXPECT_EQ(out, c.message);
    // Value and cursor have a defined meaning only after OK.
    if (c.ok) {
      EXPECT_DOUBLE_EQ(value, c.value);
      EXPECT_EQ(cursor, c.consumed);
    }
  }
}

// In an equation without spaces a sign can belong to the charge or start the next term. get_token
// decides by what follows and leaves a separating sign for get_coef.
TEST_F(ChemNotation, GetTokenLeavesTheNextTermsSignUnread) {
  struct Case {
    std::string text;
    std::string name;
    double z;
    size_t end;
  };
  // In "Ca+2+2Cl-" the token ends at 4, before the second plus. In "Na++Cl-" the first plus is the
  // charge and the second separates the terms, so the token ends at 3. A sign at the end of the
  // text, as in "Fe(OH)2+", is part of the charge.
  const std::vector<Case> cases = {
      {"Ca+2+2Cl-", "Ca+2", 2, 4},
      {"Na++Cl-", "Na+", 1, 3},
      {"Na+Cl-", "Na", 0, 2},  // a lone sign before a letter separates terms
      {"H2O=H2O", "H2O", 0, 3},
      {"e-", "e-", -1, 2},
      {"CO3-2.0", "CO3-2", -2, 7},
      {"X+2.5=X", "X+2.5", 2.5, 5},
      {"Fe(OH)2+", "Fe(OH)2+", 1, 8},
      {"Ca++(", "Ca+", 1, 3},
  };
  // The name comes back with its charge normalised while the cursor counts the characters read:
  // "CO3-2.0" gives "CO3-2" but ends at 7.
  for (const Case& c : cases) {
    SCOPED_TRACE("token \"" + c.text + "\"");
    size_t cursor = 0;
    std::string name;
    double z = -99;
    // The checks below mean nothing without a token, so a failure stops the test.
    ASSERT_EQ(get_token(driver, c.text, cursor, name, z), OK);
    EXPECT_EQ(name, c.name);
    EXPECT_DOUBLE_EQ(z, c.z);
    EXPECT_EQ(cursor, c.end);
  }
  // One check after the loop covers all cases, since unread output accumulates.
  EXPECT_EQ(take_output(), "");
}

// Formulas: element lists after sort and combine, or the exact output.
struct FormulaCase {
  std::string text;
  // Chooses the parser: true runs get_secondary_in_species, which keeps a valence as part of the
  // element name, as in "Fe(3)"; false runs get_elts_in_species.
  bool valence_states;
  bool ok;
  // Elements in the format of describe, sorted by name with one entry for each; left empty for
  // rows that fail.
  std::string elements;
  // Can be set on a row that succeeds too: "Fe()" gives a warning and still parses.
  std::string output;
};

TEST_F(ChemNotation, FormulasGiveElementListsOrMessages) {
  // Far beyond the limit of 200 levels, so the parser has to stop with a message instead of using
  // up the stack.
  const std::string deep_parens = std::string(100000, '(') + "Ca";
  // Each colon opens another level, just as a parenthesis does, so a chain of them meets the same
  // limit.
  const std::string deep_hydrate = std::string(100000, ':') + "Ca";
  // Below the limit, so deep but legal nesting still parses.
  const std::string nested_150 = std::string(150, '(') + "Ca" + std::string(150, ')');
  // The number after a colon multiplies what follows: "CaSO4:2H2O" has 4 + 2 * 1 = 6 O and 2 * 2 =
  // 4 H. A group's number multiplies its content, so "Ca(CO3)2" has 3 * 2 = 6 O. With valence
  // states, "(+3)" is stored as "(3)" while "(OH)" stays a group.
  const std::vector<FormulaCase> cases = {
      {"CaSO4:2H2O", false, true, "Ca 1 H 4 O 6 S 1", ""},
      {"Ca(CO3)2", false, true, "C 2 Ca 1 O 6", ""},
      {"(CO3)2", false, true, "C 2 O 6", ""},
      {"Fe(OH)3", false, true, "Fe 1 H 3 O 3", ""},
      {"Fe(OH)3", true, true, "Fe 1 H 3 O 3", ""},  // a group, not a valence
      {"Fe(+3)(OH)2", true, true, "Fe(3) 1 H 2 O 2", ""},
      {"S(-2)", true, true, "S(-2) 1", ""},
      {"Hfo_wOH", false, true, "H 1 Hfo_w 1 O 1", ""},
      {"Na0.5Cl.5", false, true, "Cl 0.5 Na 0.5", ""},
      {"e-", false, true, "e 1", ""},
      {"Ca+2", false, true, "Ca 1", ""},
      {nested_150, false, true, "Ca 1", ""},
      {"Fe()", false, true, "Fe 1", "WARNING: Empty parentheses.\n"},
      {"Ca)", false, false, "", "ERROR: Too many right parentheses.\n"},
      {"(Ca))", false, false, "", "ERROR: Too many right parentheses.\n"},
      {"Fe(OH", false, false, "", "ERROR: Unbalanced parentheses.\n"},
      {"CaCl2x", false, false, "",
       "ERROR: Parsing error in get_elts_in_species, unexpected character, x.\n"},
      {"Fe(3)&", true, false, "",
       "ERROR: Parsing error in get_secondary_in_species, unexpected character, &.\n"},
      {"Ca1.5.2", false, false, "",
       "ERROR: Parsing error in get_elts_in_species, unexpected character, ..\n"},
      {"Ca.", false, false, "", "ERROR: Converting number in get_num, ..\n"},
      {"Ca" + std::string(201, '1'), false, false, "",
       "ERROR: Number was greater than MAX_LENGTH characters.\n"},
      {"A" + std::string(200, 'a'), false, false, "",
       "ERROR: Element name was greater than MAX_LENGTH characters.\n"},
      {deep_parens, false, false, "", "ERROR: Formula is nested more than 200 levels deep.\n"},
      {deep_hydrate, false, false, "", "ERROR: Formula is nested more than 200 levels deep.\n"},
  };
  for (const FormulaCase& c : cases) {
    // Only 40 characters are shown, because two of the texts are longer than 100000.
    SCOPED_TRACE("formula \"" + c.text.substr(0, 40) + "\"" +
                 (c.valence_states ? " with valence states" : ""));
    // The parsers add to ctx and do not start it afresh, so what an earlier row left, such as the
    // open parenthesis of "Fe(OH", must not reach the next one.
    ctx.elt_work.clear();
    ctx.paren_depth = 0;
    size_t cursor = 0;
    int status = c.valence_states
                     ? get_secondary_in_species(db, ctx, driver, c.text, cursor, 1.0)
                     : get_elts_in_species(db, ctx, driver, c.text, cursor, 1.0);
    // Checked before the status, so that an unexpected failure also shows its message.
    EXPECT_EQ(take_output(), c.output);
    ASSERT_EQ(status, c.ok ? OK : ERROR);
    if (c.ok) {
      EXPECT_EQ(describe(save_elt_work(ctx)), c.elements);
    }
  }
}

TEST_F(ChemNotation, FormulaStopsAtChargeAndScalesByCoefficient) {
  size_t cursor = 0;
  // The coefficient passed in scales each element: -2 times C 1 and O 3 gives C -2 and O -6.
  ASSERT_EQ(get_elts_in_species(db, ctx, driver, "CO3-2", cursor, -2.0), OK);
  // Parsing ends at the sign of the charge, position 3, and still returns OK; the charge is left
  // to the caller.
  EXPECT_EQ(cursor, 3u);
  EXPECT_EQ(describe(save_elt_work(ctx)), "C -2 O -6");
  // Elements are the database's records, created once.
  EXPECT_EQ(db.find_element("C"), ctx.elt_work[0].element);
  EXPECT_EQ(db.find_element("c"), nullptr);
}

// Equations: terms as "name coef z" (term 0 first), the element list of term
// 0, or the exact output.
struct EquationCase {
  std::string text;
  // Decides which species becomes term 0: true takes the first one right of the equal sign, false
  // the first one on the left, which is the mineral.
  bool defines_species;
  bool ok;
  // After term 0 the other terms follow in byte order of their names, so "CO3-2" comes before
  // "Ca+2".
  std::string terms;
  // For term 0 only; the elements of the other species are not listed here.
  std::string elements;
  std::string output;
};

// Joins the terms in their stored order, so the comparison covers the sorting and the signs too.
std::string describe_terms(const work_reaction& w) {
  std::string out;
  for (const work_token& t : w.terms) {
    if (!out.empty()) out += "; ";
    out += std::string(t.label()) + ' ' + number(t.coef) + ' ' + number(t.z);
  }
  return out;
}

// Term 0 gets the coefficient -1 in either direction. For a species the left side counts as
// positive and the right side as negative, so "Fe+2 = Fe+3 + e-" gives Fe+3 -1, Fe+2 1 and e- -1.
// For a phase it is the other way round, so the 3H+ left of the equal sign in the Fe(OH)3 row
// becomes -3.
TEST_F(ChemNotation, EquationsGiveWorkReactionAndElementsOrMessages) {
  // 201 characters, one more than a species name may have.
  const std::string long_name = "A" + std::string(200, 'a');
  // White space, including tabs and line ends, is removed before parsing, so messages quote the
  // equation without it: "CaCO3 =" is reported as "CaCO3=". A second equal sign is met where a
  // coefficient is expected, so get_coef reports it.
  const std::vector<EquationCase> cases = {
      {"Ca+2 + CO3-2 = CaCO3", true, true, "CaCO3 -1 0; CO3-2 1 -2; Ca+2 1 2", "C 1 Ca 1 O 3", ""},
      {"CaCO3 = Ca+2 + CO3-2", false, true, "CaCO3 -1 0; CO3-2 1 -2; Ca+2 1 2", "C 1 Ca 1 O 3",
       ""},
      {"Fe+2 = Fe+3 + e-", true, true, "Fe+3 -1 3; Fe+2 1 2; e- -1 -1", "Fe 1", ""},
      {"e- = e-", true, true, "e- -1 -1; e- 1 -1", "e 1", ""},
      {"H2O = H2O", true, true, "H2O -1 0; H2O 1 0", "H 2 O 1", ""},
      {"Ca++ + 2Cl- = CaCl2", true, true, "CaCl2 -1 0; Ca+2 1 2; Cl- 2 -1", "Ca 1 Cl 2", ""},
      {"Na+1 = Na+", true, true, "Na+ -1 1; Na+ 1 1", "Na 1", ""},
      {"CO3-2.0 + H+ = HCO3-", true, true, "HCO3- -1 -1; CO3-2 1 -2; H+ 1 1", "C 1 H 1 O 3", ""},
      {"X+2.5 = X+2.5", true, true, "X+2.5 -1 2.5; X+2.5 1 2.5", "X 1", ""},
      {"CaSO4:2H2O = Ca+2 + SO4-2 + 2H2O", false, true,
       "CaSO4:2H2O -1 0; Ca+2 1 2; H2O 2 0; SO4-2 1 -2", "Ca 1 H 4 O 6 S 1", ""},
      {"Fe(OH)3 + 3H+ = Fe+3 + 3H2O", false, true, "Fe(OH)3 -1 0; Fe+3 1 3; H+ -3 1; H2O 3 0",
       "Fe 1 H 3 O 3", ""},
      {"0.5O2 + 2H+ + 2e- = H2O", true, true, "H2O -1 0; H+ 2 1; O2 0.5 0; e- 2 -1", "H 2 O 1",
       ""},
      {"Fe+3 + 2H2O - 2H+ = Fe(OH)2+", true, true,
       "Fe(OH)2+ -1 1; Fe+3 1 3; H+ -2 1; H2O 2 0", "Fe 1 H 2 O 2", ""},
      {"\tCa+2 +\n CO3-2 =  CaCO3 ", true, true, "CaCO3 -1 0; CO3-2 1 -2; Ca+2 1 2",
       "C 1 Ca 1 O 3", ""},

      {"CaCO3", true, false, "", "", "ERROR: Equation has no equal sign.\n\tCaCO3\n"},
      {"Ca+2 + CO3-2 = CaCO3 = Ca+2", true, false, "", "",
       "ERROR: Illegal equation construct detected in get_coef.\n\t=Ca+2.\n"},
      {"Ca+2 & CO3-2 = CaCO3", true, false, "", "",
       "ERROR: Character is not allowed, & (octal: 46).\n"},
      {"Ca\x01 = Ca", true, false, "", "", "ERROR: Character is not allowed, \x01 (octal: 1).\n"},
      {"= CaCO3", true, false, "", "",
       "ERROR: Equation has nothing left of the equal sign.\n\t=CaCO3\n"},
      {"CaCO3 =", false, false, "", "",
       "ERROR: Equation has nothing right of the equal sign.\n\tCaCO3=\n"},
      {"Ca+2+ = CaCO3", true, false, "", "",
       "ERROR: Error in character string for charge, +2+.\n"},
      {"2 = H2O", true, false, "", "", "ERROR: NULL string detected in get_token, =H2O.\n"},
      {"1.2.3H2O = H2O", true, false, "", "",
       "ERROR: Error converting coefficient in get_coef, 1.2.3.\n"},
      {std::string(201, '1') + "H2O = H2O", true, false, "", "",
       "ERROR: Coefficient has more than MAX_LENGTH characters.\n"},
      {long_name + " = X", true, false, "", "",
       "Species name greater than MAX_LENGTH (200) characters.\n" + long_name + "=X\n"},
      {"Ca+" + std::string(200, '2') + " = X", true, false, "", "",
       "ERROR: The charge on a species has exceeded MAX_LENGTH characters.\n"},
      {"caCO3 = Ca+2 + CO3-2", false, false, "", "",
       "ERROR: Parsing error in get_elts_in_species, unexpected character, c.\n"},
      {"1e400H2O = H2O", false, false, "", "",  // 1 is the coefficient of e400H2O
       "ERROR: Parsing error in get_elts_in_species, unexpected character, e.\n"},
      {"Fe(OH = Fe+3", false, false, "", "", "ERROR: Unbalanced parentheses.\n"},
      {"Ca) = Ca+2", false, false, "", "", "ERROR: Too many right parentheses.\n"},
  };
  for (const EquationCase& c : cases) {
    SCOPED_TRACE("equation \"" + c.text.substr(0, 60) + "\"" +
                 (c.defines_species ? " (species)" : " (phase)"));
    // A new list for each case, so no elements carry over from the one before.
    elt_list elements;
    int status = parse_equation(db, ctx, driver, c.text, elements, c.defines_species);
    EXPECT_EQ(take_output(), c.output);
    ASSERT_EQ(status, c.ok ? OK : ERROR);
    // A rejected equation leaves nothing with a defined content to compare.
    if (!c.ok) continue;
    EXPECT_EQ(describe_terms(ctx.work_reaction), c.terms);
    EXPECT_EQ(describe(elements), c.elements);
  }
}

TEST_F(ChemNotation, EquationWithNulByteFailsWithoutReadingPastIt) {
  elt_list elements;
  // The length is given because a constructor from a plain literal would stop at the NUL: 4
  // characters before it, the NUL itself and 7 after it make 12.
  std::string text("Ca+2\0 = Ca+2", 12);
  EXPECT_EQ(parse_equation(db, ctx, driver, text, elements, true), ERROR);
}

// The check works on the work reaction in ctx: charges and elements, each multiplied by its
// coefficient, must sum to zero, and term 0 must have the coefficient one.
TEST_F(ChemNotation, BalanceCheckReportsEveryImbalance) {
  struct Case {
    std::string text;
    bool defines_species;
    std::string output;  // empty when balanced
  };
  // "Ca+2 + Cl- = CaCl2" is left with a charge of 2 - 1 = 1 and one Cl short, and both are
  // reported. "Ca+2 + 2CO3-2 = 2CaCO3" does not balance either, but only its coefficient is
  // reported, so that test comes first and ends the check. "2CaCO3 = 2Ca+2 + 2CO3-2" does balance
  // and is still rejected.
  const std::vector<Case> cases = {
      {"Ca+2 + CO3-2 = CaCO3", true, ""},
      {"CaCO3 = Ca+2 + CO3-2", false, ""},
      {"Fe+2 = Fe+3 + e-", true, ""},  // the electron counts in the charge only
      {"CaSO4:2H2O = Ca+2 + SO4-2 + 2H2O", false, ""},
      {"Fe(OH)3 + 3H+ = Fe+3 + 3H2O", false, ""},
      {"0.5O2 + 2H+ + 2e- = H2O", true, ""},
      {"Fe+3 + 2H2O = Fe(OH)2+ + 2H+", true, ""},
      {"Fe+2 = Fe+3", true, "ERROR: Equation is not charge balanced.\n"},
      {"Fe+3 + 2e- = Fe+2", true, "ERROR: Equation is not charge balanced.\n"},
      {"Ca+2 + CO3-2 = CaCO4", true, "ERROR: Equation does not balance for element, O.\n"},
      {"Ca+2 + Cl- = CaCl2", true,
       "ERROR: Equation is not charge balanced.\n"
       "ERROR: Equation does not balance for element, Cl.\n"},
      {"Ca+2 + 2CO3-2 = 2CaCO3", true,
       "ERROR: Coefficient of first species on rhs is not equal to 1.0.\n"},
      {"2CaCO3 = 2Ca+2 + 2CO3-2", false,
       "ERROR: Coefficient of mineral (first on lhs) is not equal to 1.0.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("equation \"" + c.text + "\"");
    elt_list elements;
    // Parsing fills ctx.work_reaction, which the next call reads, so a failure here has to stop
    // the test.
    ASSERT_EQ(parse_equation(db, ctx, driver, c.text, elements, c.defines_species), OK);
    int status = check_reaction_balance(db, ctx, driver, c.defines_species);
    EXPECT_EQ(take_output(), c.output);
    EXPECT_EQ(status, c.output.empty() ? OK : ERROR);
  }
}

TEST_F(ChemNotation, ElementListCombineKeepsZeroSumsAndRejectsEmptyWork) {
  element* ca = db.element_store("Ca");
  element* c = db.element_store("C");
  // C adds up to 1 + 2 = 3 and Ca to 1 - 1 = 0; Ca stays in the list with 0.
  ctx.elt_work = {{ca, 1}, {c, 1}, {ca, -1}, {c, 2}};
  // Sorting comes first so that entries of the same element stand next to each other when they are
  // combined.
  sort_elt_work(ctx);
  ASSERT_EQ(elt_list_combine(ctx, driver), OK);
  EXPECT_EQ(describe(ctx.elt_work), "C 3 Ca 0");

  // Adding scales and appends without combining: 2 * -1.5 = -3 becomes a second Ca entry after the
  // existing Ca 0.
  add_elt_list_to_work(ctx, {{ca, 2}}, -1.5);
  EXPECT_EQ(describe(ctx.elt_work), "C 3 Ca 0 Ca -3");

  ctx.elt_work.clear();
  // An empty work list is an error for elt_list_combine, so callers need at least one element in
  // it.
  EXPECT_EQ(elt_list_combine(ctx, driver), ERROR);
  EXPECT_EQ(take_output(), "elt_list_combine: How did this happen?\n");
}

TEST_F(ChemNotation, FormulaWeightSumsElementWeights) {
  // Weights have to be set by hand, since element_store creates elements with 0.
  db.element_store("H")->gfw = 1.008;
  db.element_store("O")->gfw = 15.999;
  db.element_store("Ca")->gfw = 40.08;
  db.element_store("S")->gfw = 32.064;
  double w = 0;
  ASSERT_EQ(formula_weight(db, ctx, driver, "H2O", w), OK);
  // 2 * 1.008 + 15.999 = 18.015.
  EXPECT_NEAR(w, 18.015, 1e-12);
  ASSERT_EQ(formula_weight(db, ctx, driver, "CaSO4:2H2O", w), OK);
  EXPECT_NEAR(w, 40.08 + 32.064 + 6 * 15.999 + 4 * 1.008, 1e-12);
  // The formula parses, but Xx is created with weight 0, which counts as unknown. This gives ERROR
  // without a message, unlike the parse error below, so a caller has to look at the status.
  EXPECT_EQ(formula_weight(db, ctx, driver, "CaXx", w), ERROR);  // Xx has no weight
  EXPECT_EQ(take_output(), "");
  EXPECT_EQ(formula_weight(db, ctx, driver, "Ca)", w), ERROR);
  EXPECT_EQ(take_output(), "ERROR: Too many right parentheses.\n");
}

// A valid couple is rewritten in place with the lower state first and without plus signs, so that
// both ways of writing it become the same text.
TEST_F(ChemNotation, RedoxCouplesAreValidatedAndNormalised) {
  struct Case {
    std::string text;
    bool ok;
    std::string result;  // the normalised couple, or the message
    // Expected driver.parse_error_count; among these rows only the one without parentheses raises
    // it.
    int parse_errors;
  };
  const std::vector<Case> cases = {
      {"PE", true, "pe", 0},
      {"pe", true, "pe", 0},
      {"Fe(2)/Fe(3)", true, "Fe(2)/Fe(3)", 0},
      {"Fe(3)/Fe(2)", true, "Fe(2)/Fe(3)", 0},
      {"Fe(+3)/Fe(+2)", true, "Fe(2)/Fe(3)", 0},
      {"S(6)/S(-2)", true, "S(-2)/S(6)", 0},
      {"Fe3/Fe2", false,
       "ERROR: Element name must be followed by parentheses in redox couple, Fe3/Fe2.\n", 1},
      {"Fe(3/Fe(2)", false,
       "ERROR: End of line or  / encountered before end of parentheses, Fe(3/Fe(2).\n", 0},
      {"Fe(3)Fe(2)", false,
       "ERROR:  / must follow parentheses ending first half of redox couple, Fe(3)Fe(2).\n", 0},
      {"Fe(3)/S(2)", false,
       "ERROR: Redox couple must be two redox states of the same element, Fe(3)/S(2).\n", 0},
      {"Fe(3)/Fe(2", false,
       "ERROR: End of line or / encountered before end of parentheses, Fe(3)/Fe(2.\n", 0},
      {"Fe(3)/Fe(3)", false, "ERROR: Both parts of redox couple are the same, Fe(3)/Fe(3).\n", 0},
      {"Fe(3)/", false, "ERROR: Empty string in get_elt.  Expected an element name.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("couple \"" + c.text + "\"");
    // The counter adds up over calls, so it is set back for each case.
    driver.parse_error_count = 0;
    // A copy, because parse_redox_couple writes its result into the argument: "S(6)/S(-2)" becomes
    // "S(-2)/S(6)".
    std::string couple = c.text;
    int status = parse_redox_couple(driver, couple);
    std::string out = take_output();
    EXPECT_EQ(status, c.ok ? OK : ERROR);
    // The result column holds the rewritten couple for valid rows and the message for the others,
    // so the value compared with it changes accordingly.
    EXPECT_EQ(c.ok ? couple : out, c.result);
    if (c.ok) {
      EXPECT_EQ(out, "");
    }
    EXPECT_EQ(driver.parse_error_count, c.parse_errors);
  }
}

}  // namespace
}  // namespace velquar::testing
