/*
 * LatestWins hands out increasing tokens from begin, and isCurrent accepts only the last one
 * issued. An answer carrying an overtaken token can then be dropped.
 */
#include "KestrelCore/MCP/LatestWins.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrel::LatestWinsTests {
namespace {

TEST(LatestWins, OnlyTheNewestTokenCounts) {
  LatestWins wins;
  // A fresh counter starts at 0, so token 0 counts as current before any begin.
  EXPECT_EQ(wins.latest, 0u);
  EXPECT_TRUE(wins.isCurrent(0));
  EXPECT_FALSE(wins.isCurrent(1));
  const auto first = wins.begin();
  const auto second = wins.begin();
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_FALSE(wins.isCurrent(first));  // the overtaken answer is dropped
  EXPECT_TRUE(wins.isCurrent(second));
  EXPECT_EQ(wins, LatestWins{2});
  EXPECT_NE(wins, LatestWins{});
  LatestWins edge{std::numeric_limits<std::uint64_t>::max()};
  EXPECT_EQ(edge.begin(), 0u);  // wraps
}

}  // namespace
}  // namespace Kestrel::LatestWinsTests
