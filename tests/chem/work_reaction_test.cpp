// The work reaction: adding stored reactions, combining, making another term
// the defined species, and checking a stored phase reaction.
#include <string>

#include "chem/log_k.h"
#include "chem/work_reaction.h"
#include "chem_fixture.h"

namespace velquar::testing {
namespace {

// Each test leaves its result in ctx.work_reaction, the one scratch reaction that parsing, adding,
// combining and printing all share. store() overwrites it, so a test stores its reactions first,
// then clears it with = {} or reloads it before the step under test. Term 0 is the defined species
// with coefficient -1; species on its side of the equation are negative and those on the other
// side positive.
class ChemWorkReaction : public ChemFixture {
 protected:
  // Parses an equation and stores it the way the database readers do: every
  // term's species stored (created if new), the reaction with log K 25 degC.
  std::unique_ptr<reaction> store(const std::string& equation, double log_k) {
    elt_list elements;
    // EXPECT rather than ASSERT, because a fatal gtest assertion needs a void function and this
    // one returns a value.
    EXPECT_EQ(parse_equation(db, ctx, driver, equation, elements, true), OK);
    for (work_token& t : ctx.work_reaction.terms) t.species = db.species_store(t.name, t.z, false);
    ctx.work_reaction.log_k_data[LOGK_25] = log_k;
    return work_to_reaction(ctx);
  }
  // Joins label and coefficient of the terms in their stored order, so one string comparison
  // checks names, signs, order and number of terms.
  std::string terms() const {
    std::string out;
    for (const work_token& t : ctx.work_reaction.terms) {
      if (!out.empty()) out += "; ";
      out += std::string(t.label()) + ' ' + number(t.coef);
    }
    return out;
  }
};

TEST_F(ChemWorkReaction, AddCopiesTheFirstLogKAndScalesLaterOnes) {
  // The first product becomes term 0: HCO3- gets -1, CO3-2 and H+ get 1 each.
  auto hco3 = store("CO3-2 + H+ = HCO3-", 10.33);
  auto co2 = store("CO3-2 + 2H+ = CO2 + H2O", 16.68);
  ctx.work_reaction = {};
  work_add(ctx, *hco3, 1.0, false);
  EXPECT_EQ(ctx.work_reaction.log_k_data[LOGK_25], 10.33);
  // The factor 2 applies to coefficients and log K alike: H+ 2 becomes 4, and 10.33 + 2 * 16.68 =
  // 43.69. Without combining, CO3-2 and H+ stay listed twice.
  work_add(ctx, *co2, 2.0, false);
  EXPECT_DOUBLE_EQ(ctx.work_reaction.log_k_data[LOGK_25], 10.33 + 2 * 16.68);
  EXPECT_EQ(terms(), "HCO3- -1; CO3-2 1; H+ 1; CO2 -2; CO3-2 2; H+ 4; H2O -2");
  EXPECT_EQ(ctx.work_reaction.terms[1].z, -2);  // charges come from the species
}

TEST_F(ChemWorkReaction, CombineMergesTermsOfOneSpeciesAndDropsZeroSums) {
  species* x = db.species_store("X", 0, false);
  species* ca = db.species_store("Ca+2", 2, false);
  species* cl = db.species_store("Cl-", -1, false);
  reaction r;
  // Ca+2 sums to 1 - 1 = 0 and must vanish, while Cl- keeps its 2.
  r.terms = {{x, -1}, {ca, 1}, {cl, 2}, {ca, -1}};
  ctx.work_reaction = {};
  work_add(ctx, r, 1.0, true);
  EXPECT_EQ(terms(), "X -1; Cl- 2");

  // The terms after the first come out in name order: Ca+2 1 + 1, then Cl- 1 + 1, then the second
  // X term. That one stays apart at 0.5 instead of reducing the defined species to -0.5.
  r.terms = {{x, -1}, {cl, 1}, {ca, 1}, {cl, 1}, {x, 0.5}, {ca, 1}};
  ctx.work_reaction = {};
  work_add(ctx, r, 1.0, true);
  EXPECT_EQ(terms(), "X -1; Ca+2 2; Cl- 2; X 0.5");  // term 0 never merges
}

// combined_reaction gives what adding to an empty work reaction and
// combining give, terms without species included.
TEST_F(ChemWorkReaction, CombinedReactionIsTheCombinedWorkReaction) {
  species* x = db.species_store("X", 0, false);
  species* ca = db.species_store("Ca+2", 2, false);
  species* cl = db.species_store("Cl-", -1, false);
  species* h = db.species_store("H+", 1, false);
  // Besides the two lists of the test above: terms with a null species beside H+ 2 and a tiny
  // 1e-6, a pair that cancels directly after term 0, and a reaction of term 0 alone, which leaves
  // nothing to combine.
  const std::vector<std::vector<reaction_token>> cases = {
      {{x, -1}, {ca, 1}, {cl, 2}, {ca, -1}},
      {{x, -1}, {cl, 1}, {ca, 1}, {cl, 1}, {x, 0.5}, {ca, 1}},
      {{nullptr, -1}, {h, 2}, {nullptr, 1}, {cl, -1}, {nullptr, -1}, {h, 1e-6}, {ca, 1}},
      {{x, -1}, {h, 1}, {h, -1}, {cl, 3}, {ca, 0.25}},
      {{x, -1}},
  };
  for (const auto& c : cases) {
    reaction r;
    r.terms = c;
    r.log_k[LOGK_25] = 3.5;
    ctx.work_reaction = {};
    work_add(ctx, r, 1.0, true);
    reaction expected;
    work_to_reaction(ctx, expected);
    reaction combined;
    combined_reaction(r, combined);
    // Fatal on a mismatch, since the loop below indexes both lists by the same i. The comparisons
    // are exact, so both routes must agree to the last bit.
    ASSERT_EQ(combined.terms.size(), expected.terms.size()) << terms();
    for (size_t i = 0; i < expected.terms.size(); ++i) {
      EXPECT_EQ(combined.terms[i].species, expected.terms[i].species) << terms();
      EXPECT_EQ(combined.terms[i].coef, expected.terms[i].coef) << terms();
    }
    EXPECT_EQ(combined.log_k, expected.log_k);
  }
}

TEST_F(ChemWorkReaction, MakeDefinedRescalesTheWholeReaction) {
  // O2 is the defined species here: O2 -1, H2O 2, H+ -4, e- -4.
  auto o2 = store("2H2O = O2 + 4H+ + 4e-", -86.08);
  species_reaction_to_work(ctx, *o2);
  ctx.work_reaction.log_k_data[LOGK_25] = -86.08;
  // To bring e- from -4 to -1, everything is multiplied by 0.25: H+ -4 becomes -1, H2O 2 becomes
  // 0.5, O2 -1 becomes -0.25, and log K -86.08 becomes -21.52.
  ASSERT_EQ(work_make_defined(ctx, driver, "e-"), OK);
  EXPECT_EQ(terms(), "e- -1; H+ -1; H2O 0.5; O2 -0.25");
  EXPECT_DOUBLE_EQ(ctx.work_reaction.log_k_data[LOGK_25], -21.52);
  // The search starts at term 1, so the defined e- is passed over and gives 0 although its
  // coefficient is -1.
  EXPECT_EQ(work_coef_of(ctx, "H2O", 1), 0.5);
  EXPECT_EQ(work_coef_of(ctx, "e-", 1), 0.0);

  // A species that is not in the reaction is an input error; the message is followed by the terms,
  // which still have their earlier coefficients.
  EXPECT_EQ(work_make_defined(ctx, driver, "Fe+2"), ERROR);
  EXPECT_EQ(driver.input_error_count, 1);
  EXPECT_EQ(take_output(),
            "ERROR: Could not find token in equation, Fe+2.\n"
            "-1.000000\te-\t\n-1.000000\tH+\t\n0.500000\tH2O\t\n-0.250000\tO2\t\n");
}

TEST_F(ChemWorkReaction, StoredPhaseReactionPassesTheBalanceCheck) {
  elt_list elements;
  ASSERT_EQ(parse_equation(db, ctx, driver, "CaSO4:2H2O = Ca+2 + SO4-2 + 2H2O", elements, false),
            OK);
  phase* gypsum = db.phase_store("Gypsum");
  gypsum->formula = ctx.work_reaction.terms[0].name;
  // Term 0 is the mineral's formula, kept on the phase and not stored as a species, so the loop
  // starts at 1.
  for (size_t i = 1; i < ctx.work_reaction.terms.size(); ++i) {
    work_token& t = ctx.work_reaction.terms[i];
    t.species = db.species_store(t.name, t.z, false);
  }
  gypsum->read_reaction = work_to_reaction(ctx);
  // Clearing the work reaction ensures that the terms checked below come from the stored phase and
  // not from the parse.
  ctx.work_reaction = {};

  ASSERT_EQ(phase_reaction_to_work(ctx, driver, *gypsum), OK);
  EXPECT_EQ(terms(), "CaSO4:2H2O -1; Ca+2 1; H2O 2; SO4-2 1");
  EXPECT_EQ(check_reaction_balance(db, ctx, driver, false), OK);
  EXPECT_EQ(take_output(), "");
}

TEST_F(ChemWorkReaction, NegateAndPrintFormatSnapshot) {
  auto hco3 = store("CO3-2 + H+ = HCO3-", 10.33);
  species_reaction_to_work(ctx, *hco3);
  // The five zeros print as -0.000000 once negated, because negating a floating-point zero sets
  // its sign. Only the log K data change sign, not the coefficients.
  ctx.work_reaction.log_k_data = {10.33, -14.6, 0, 0, 0, 0, 0};
  work_negate_log_k(ctx);
  work_print(ctx, driver);
  EXPECT_EQ(take_output(),
            "log k data:\n\t-10.330000\t14.600000\t-0.000000\t-0.000000\t-0.000000\t-0.000000"
            "\t-0.000000\n\t\tHCO3-\t-1.00\n\t\tCO3-2\t1.00\n\t\tH+\t1.00\n\n");
}

}  // namespace
}  // namespace velquar::testing
