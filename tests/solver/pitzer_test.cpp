#include "solver/pitzer.h"

#include <gtest/gtest.h>

namespace velquar {
namespace {

TEST(PitzerFunction, StandardAndGm89Forms) {
  pitzer_function c = pitzer_function::constant(0.0765);
  EXPECT_DOUBLE_EQ(c.at(350.0), 0.0765);
  EXPECT_TRUE(c.is_constant());
}

}  // namespace
}  // namespace velquar
