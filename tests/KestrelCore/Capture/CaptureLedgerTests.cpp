/*
 * Checks CaptureLedger, which records each open capture request by id together with the connection
 * that asked for it. receive settles a request only when both the id and the exact connection
 * match: a successful result becomes answered and a refusal becomes declined. Anything else is
 * ignored and leaves the ledger as it was. Requests also end through expire, or when their
 * connection is closed, which hands back the ids that were dropped.
 */
#include "KestrelCore/Capture/CaptureLedger.hpp"

#include <gmock/gmock.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::CaptureLedgerTests {
namespace {

using Kind = CaptureLedger::Outcome::Kind;

// Builds a result carrying a fixed state, so equality compares a full result and not only its id.
CaptureResult reply(std::string id, bool ok, std::optional<std::string> message = std::nullopt) {
  CaptureResult result;
  result.id = std::move(id);
  result.ok = ok;
  result.message = std::move(message);
  result.state = {{"k", "v"}};
  return result;
}

TEST(CaptureLedger, OnlyTheAskedConnectionSettlesItsOpenRequest) {
  CaptureLedger ledger;
  ledger.ask("A", "c1");
  ledger.ask("B", "c1");

  struct Step {
    const char* what;
    CaptureResult result;
    const char* connection;
    Kind kind;
    std::size_t countAfter;
  };
  // The steps run in order on one ledger, so each depends on what the earlier ones settled.
  const std::vector<Step> steps = {
      {"another connection", reply("A", true), "c2", Kind::ignored, 2},
      {"an id never asked", reply("Z", true), "c1", Kind::ignored, 2},
      {"a connection id that only prefixes", reply("A", true), "c", Kind::ignored, 2},
      {"the asked connection", reply("A", true), "c1", Kind::answered, 1},
      {"a second answer", reply("A", true), "c1", Kind::ignored, 1},
      {"a refusal", reply("B", false), "c1", Kind::declined, 0},
      {"an answer after the refusal", reply("B", true), "c1", Kind::ignored, 0},
  };
  for (const Step& step : steps) {
    // A copy taken before each step, so an ignored result can be shown to change nothing.
    const CaptureLedger before = ledger;
    const CaptureLedger::Outcome outcome = ledger.receive(step.result, step.connection);
    EXPECT_EQ(outcome.kind(), step.kind) << step.what;
    EXPECT_EQ(ledger.count(), step.countAfter) << step.what;
    if (step.kind == Kind::ignored) {
      EXPECT_EQ(ledger, before) << step.what;
      EXPECT_EQ(outcome, CaptureLedger::Outcome::ignored()) << step.what;
    }
  }
}

TEST(CaptureLedger, AnsweredCarriesTheResultAsReceived) {
  CaptureLedger ledger;
  ledger.ask("A", "c1");
  // Starts with a right-to-left override character, to show the text is passed on unaltered.
  CaptureResult result = reply("A", true, "\u202Eraw");
  const CaptureLedger::Outcome outcome = ledger.receive(result, "c1");
  ASSERT_NE(outcome.result(), nullptr);
  EXPECT_EQ(*outcome.result(), result);
  EXPECT_EQ(*outcome.result()->message, "\u202Eraw");  // cleaning is the policy's, later
  EXPECT_EQ(outcome.message(), nullptr);
  EXPECT_EQ(outcome, CaptureLedger::Outcome::answered(result));
}

TEST(CaptureLedger, DeclinedGivesTheReasonOrSaysThereWasNone) {
  // A missing refusal message becomes "no reason given", while an empty one stays empty.
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {std::nullopt, "no reason given"},
      {"", ""},
      {"Screen is locked", "Screen is locked"},
  };
  for (const auto& [message, expected] : cases) {
    CaptureLedger ledger;
    ledger.ask("A", "c1");
    const CaptureLedger::Outcome outcome = ledger.receive(reply("A", false, message), "c1");
    ASSERT_EQ(outcome.kind(), Kind::declined);
    ASSERT_NE(outcome.message(), nullptr);
    EXPECT_EQ(*outcome.message(), expected);
    EXPECT_EQ(outcome.result(), nullptr);
    EXPECT_EQ(outcome, CaptureLedger::Outcome::declined(expected));
  }
}

TEST(CaptureLedger, AskingAgainMovesTheRequestToTheNewConnection) {
  CaptureLedger ledger;
  ledger.ask("A", "c1");
  // Asking again for the same id moves it to the new connection rather than adding a second
  // request.
  ledger.ask("A", "c2");
  EXPECT_EQ(ledger.count(), 1U);
  EXPECT_EQ(ledger.receive(reply("A", true), "c1").kind(), Kind::ignored);
  EXPECT_EQ(ledger.receive(reply("A", true), "c2").kind(), Kind::answered);
}

TEST(CaptureLedger, ExpireAndClosedSettleWithoutAnAnswer) {
  CaptureLedger ledger;
  ledger.ask("A", "c1");
  ledger.ask("B", "c1");
  ledger.ask("C", "c2");
  ledger.ask("D", "c2");

  // expire returns true only for a request still open, so a second call or an unknown id returns
  // false.
  EXPECT_TRUE(ledger.expire("D"));
  EXPECT_FALSE(ledger.expire("D"));
  EXPECT_FALSE(ledger.expire("never"));
  EXPECT_EQ(ledger.count(), 3U);

  // closed removes and returns every id open on that connection; a second call finds none.
  EXPECT_THAT(ledger.closed("c1"), testing::UnorderedElementsAre("A", "B"));
  EXPECT_TRUE(ledger.closed("c1").empty());
  EXPECT_EQ(ledger.count(), 1U);
  EXPECT_EQ(ledger.receive(reply("A", true), "c1").kind(), Kind::ignored);
  EXPECT_EQ(ledger.receive(reply("C", true), "c2").kind(), Kind::answered);
  // With every request settled, the ledger equals a fresh one.
  EXPECT_EQ(ledger, CaptureLedger());
}

}  // namespace
}  // namespace Kestrel::CaptureLedgerTests
