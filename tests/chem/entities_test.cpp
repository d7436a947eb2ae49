/*
 * Checks how entity_list stores numbered records and copies one record to another user number. The
 * list tests define or look up records, copy them by number, and then read back the order, the
 * copied fields and the driver's count of input errors. The last test calls the static copy on
 * single records, without a list.
 */
#include "chem/entities.h"
#include "base/driver.h"

#include <gtest/gtest.h>

namespace velquar {
namespace {

// User numbers in list order, so a comparison checks the sorting as well as the content.
template <class T>
std::vector<int> numbers(const entity_list<T>& list) {
  std::vector<int> out;
  for (const auto& p : list) out.push_back(p->user_number);
  return out;
}

TEST(EntityLists, CopyToNumberKeepsTheListSortedAndSharesNothing) {
  Settings settings;
  Driver driver(settings);
  entity_list<exchange> list;
  for (int n : {1, 3}) {
    exchange& e = list.define(n);
    e.user_number = e.user_number_end = n;
    e.equilibrate = true;
    e.solution_number = 7;
    e.components.push_back(exchange_component{});
    e.components.back().formula = "X";
  }
  list.sort();
  // Copying a number onto itself succeeds and adds nothing.
  EXPECT_EQ(list.copy_to_number(1, 1, driver, 4), OK);
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 3}));
  EXPECT_EQ(list.copy_to_number(3, 2, driver, 4), OK);
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3}));
  exchange* copy = list.find(2);
  ASSERT_NE(copy, nullptr);
  // The source had equilibrate set and solution 7; the copy drops both and gets a description of
  // its own.
  EXPECT_FALSE(copy->equilibrate);
  EXPECT_EQ(copy->solution_number, -2);
  EXPECT_EQ(copy->description, "Exchanger defined in simulation 4.");
  // Changing the copy must leave the source's component alone.
  copy->components[0].formula = "Y";
  EXPECT_EQ(list.find(3)->components[0].formula, "X");
  // An existing target is replaced in place.
  EXPECT_EQ(list.copy_to_number(1, 3, driver, 4), OK);
  EXPECT_EQ(numbers(list), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(driver.input_error_count, 0);
}

TEST(EntityLists, MissingSourcesAreReported) {
  Settings settings;
  Driver driver(settings);
  entity_list<mix> mixes;
  EXPECT_EQ(mixes.find_linear(5, nullptr, &driver), nullptr);
  EXPECT_EQ(mixes.copy_to_number(5, 6, driver, 1), ERROR);
  // The failed lookup and the failed copy together count two input errors.
  EXPECT_EQ(driver.input_error_count, 2);
  entity_list<solution> solutions;
  // A missing solution ends in a Fatal exception, where a missing mix returned ERROR.
  EXPECT_THROW(solutions.copy_to_number(9, 10, driver, 1), Fatal);
}

TEST(EntityLists, CopiesOfStepListsKeepOneValueForEqualSteps) {
  kinetics k;
  k.step_count = -10;
  k.steps = {3600, 0, 0};
  kinetics copy = entity_list<kinetics>::copy(k, 4, 2);
  // With a negative count the padding zeros are dropped: one step remains here, and two
  // temperatures remain below.
  EXPECT_EQ(copy.steps, std::vector<double>{3600});
  EXPECT_EQ(copy.user_number_end, 4);
  temperature t;
  t.count_temps = -5;
  t.temps = {10, 50, 0};
  EXPECT_EQ(entity_list<temperature>::copy(t, 2, 1).temps, (std::vector<double>{10, 50}));
}

}  // namespace
}  // namespace velquar
