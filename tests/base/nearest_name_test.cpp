// The nearest known name to a misspelled one.
#include "base/nearest_name.h"

#include <gtest/gtest.h>

namespace velquar {
namespace {

// Checks the case-blind edit distance and the name lookup built on closeness. Swapping two
// neighbouring letters costs one edit, so "Clacite" is 1 from "Calcite", where two plain
// substitutions would cost 2.
TEST(NearestName, EditDistanceCountsInsertionsDeletionsSubstitutionsAndSwaps) {
  struct Case {
    const char* a;
    const char* b;
    int distance;
  };
  const Case cases[] = {{"", "", 0},           {"abc", "", 3},       {"Calcite", "calcite", 0}, {"Calcit", "Calcite", 1},
                        {"Calcitte", "Calcite", 1}, {"Clacite", "Calcite", 1}, {"Gypsun", "Gypsum", 1},
                        {"EQUILIBIRUM_PHASES", "equilibrium_phases", 1}, {"kitten", "sitting", 3}};
  for (const Case& c : cases) {
    EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
    // The distance must not depend on the order of its arguments, so each pair is also checked
    // reversed.
    EXPECT_EQ(edit_distance(c.b, c.a), c.distance) << c.b << " " << c.a;
  }
}

TEST(NearestName, OnlyANameCloseEnoughIsOffered) {
  const std::vector<std::string_view> names = {"Na", "Ca", "Cl", "Calcite", "Gypsum", "Halite"};
  // One edit in a two-letter word is still accepted: "Nq" is 1 from "Na" but 2 from "Ca" and "Cl".
  EXPECT_EQ(nearest_name("Nq", names), "Na");
  EXPECT_EQ(nearest_name("Calcit", names), "Calcite");
  EXPECT_EQ(nearest_name("halit", names), "Halite");
  EXPECT_EQ(nearest_name("Quartz", names), "");  // nothing near
  EXPECT_EQ(nearest_name("Xy", names), "");      // two edits in a word of two letters
  EXPECT_EQ(nearest_name("Calcite", names), "");  // known: no hint
  EXPECT_EQ(nearest_name("", names), "");
}

}  // namespace
}  // namespace velquar
