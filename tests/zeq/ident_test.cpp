// The version number and text.
#include <gtest/gtest.h>

#include <cstring>

#include "zeq/ident.h"

TEST(Ident, VersionIsOnePointEightAsASinglePrecisionValue) {
  EXPECT_EQ(zeq_return_version_number(), 1.8f);
  EXPECT_LE(std::strlen(zeq_return_version_string()), 10u);
}
