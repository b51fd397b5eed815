#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/Doctor/AgentMemory.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::AgentMemoryTests {
namespace {

using namespace TestSupport;
using Plan = AgentMemory::Plan;
using enum AgentClient;

Date at(double seconds) { return Date::fromSecondsSince1970(1'800'000'000 + seconds); }

constexpr double week = AgentMemory::deliberateWindow;

TEST(AgentMemory, PlansRestoreForConnectedAgentsAndLeavesDeliberateRemovalsAlone) {
  AgentMemory memory;
  EXPECT_EQ(memory.plan({cursor, zed}, at(0)), Plan{});  // nothing was ever connected

  memory.seed({cursor, zed});
  memory.seed({codex});  // only the first seed counts
  EXPECT_EQ(memory.remembered, (std::set<std::string>{"cursor", "zed"}));
  EXPECT_TRUE(memory.seeded);

  // Never restored: restore, duplicates listed twice, unknown agents in neither list.
  EXPECT_EQ(memory.plan({zed, codex, cursor, zed}, at(0)), (Plan{{zed, cursor, zed}, {}}));

  memory.didRestore({cursor}, at(0));
  struct Case {
    double now;
    Plan expected;
  };
  const Case cases[] = {
      {week - 1, {{zed}, {cursor}}},  // put back less than a week ago: removed on purpose
      {week, {{cursor, zed}, {}}},    // a week later it is an accident again
      {-60, {{zed}, {cursor}}},       // a restore date after now counts as recent
  };
  for (const Case& c : cases) EXPECT_EQ(memory.plan({cursor, zed}, at(c.now)), c.expected) << c.now;
}

TEST(AgentMemory, RememberAndForgetClearTheRestoreDate) {
  AgentMemory memory;
  memory.remember(cursor);
  memory.didRestore({cursor}, at(0));
  memory.remember(cursor);  // the person connected it again: the next loss is restored at once
  EXPECT_TRUE(memory.restoredAt.empty());
  EXPECT_EQ(memory.plan({cursor}, at(1)), (Plan{{cursor}, {}}));

  memory.didRestore({cursor}, at(0));
  memory.forget(cursor);
  EXPECT_TRUE(memory.remembered.empty());
  EXPECT_TRUE(memory.restoredAt.empty());
  EXPECT_EQ(memory.plan({cursor}, at(1)), Plan{});
}

TEST(AgentMemory, JSONRoundTripsAndRequiresEveryKey) {
  AgentMemory memory;
  memory.seed({vscode, claudeCode});
  memory.didRestore({vscode}, Date::fromMicroseconds(1'234'567'000));
  memory.remembered.insert("futureAgent");  // kept, never matched
  expectRoundTrip(memory);
  EXPECT_EQ(compact(memory), R"({"remembered":["claudeCode","futureAgent","vscode"],)"
                             R"("restoredAt":{"vscode":"1970-01-01T00:20:34.567Z"},"seeded":true})");
  EXPECT_EQ(memory.plan({vscode}, Date::fromMicroseconds(1'234'567'000)), (Plan{{}, {vscode}}));

  // Order in the file does not matter; dates read with or without fractions.
  const AgentMemory read = decode<AgentMemory>(
      R"({"seeded":true,"restoredAt":{"vscode":"1970-01-01T00:20:34.567Z"},"remembered":["vscode","futureAgent","claudeCode"]})");
  EXPECT_EQ(read, memory);
  EXPECT_EQ(decode<AgentMemory>(R"({"remembered":[],"restoredAt":{"zed":"2026-01-02T03:04:05Z"},"seeded":false})")
                .restoredAt.at("zed"),
            *Date::parseISO8601("2026-01-02T03:04:05.000Z"));

  const nlohmann::json whole = nlohmann::json::parse(compact(memory));
  for (const char* key : {"remembered", "restoredAt", "seeded"}) {
    nlohmann::json without = whole;
    without.erase(key);
    EXPECT_EQ(decodeError<AgentMemory>(without.dump()).kind(), DecodingError::Kind::keyNotFound) << key;
  }
  for (const char* bad : {R"({"remembered":{},"restoredAt":{},"seeded":true})",
                          R"({"remembered":[],"restoredAt":{"zed":"last week"},"seeded":true})",
                          R"({"remembered":[],"restoredAt":[],"seeded":"yes"})"}) {
    EXPECT_THROW((void)decode<AgentMemory>(bad), DecodingError) << bad;
  }
}

}  // namespace
}  // namespace Kestrel::AgentMemoryTests
