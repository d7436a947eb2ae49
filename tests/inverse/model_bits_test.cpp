// Models as sets of phases and solutions of any size: subsets are told
// across the words of the set as within one.
#include "inverse/inverse_system.h"

#include <gtest/gtest.h>

namespace velquar {
namespace {

TEST(ModelBits, SubsetsAcrossWords) {
  model_bits big(130), small(130);
  for (int i : {0, 31, 32, 63, 64, 100, 129}) big.set(i);
  for (int i : {31, 64, 129}) small.set(i);
  EXPECT_TRUE(small.subset_of(big));
  EXPECT_FALSE(big.subset_of(small));
  small.set(65);  // a bit the larger set lacks, in its second word
  EXPECT_FALSE(small.subset_of(big));
  small.reset(65);
  EXPECT_TRUE(small.subset_of(big));
  EXPECT_TRUE(big.test(129));
  EXPECT_FALSE(big.test(128));
  model_bits copy = big;
  EXPECT_EQ(copy, big);
  copy.reset(0);
  EXPECT_FALSE(copy == big);
  EXPECT_TRUE(copy.subset_of(big));
}

}  // namespace
}  // namespace velquar
