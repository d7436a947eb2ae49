#include <gtest/gtest.h>

#include "base/cformat.h"

TEST(CFormat, ReproducesPrintfFormats) {
  EXPECT_EQ(velquar::c_format("%9g\t|%-5s|", 1.5, "ab"), "      1.5\t|ab   |");
  std::string long_text(2000, 'x');
  EXPECT_EQ(velquar::c_format("%s!", long_text.c_str()), long_text + "!");
}
