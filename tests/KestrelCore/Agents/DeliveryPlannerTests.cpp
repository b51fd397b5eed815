/*
 * Tests DeliveryPlanner::deliver, which takes an optional session, a paste callback and a copy
 * callback, and returns a DeliveryOutcome. Copy always runs first, and paste runs only when a
 * session is given. A successful paste wins. A failed paste with a working copy gives the
 * clipboard route with a "Couldn't reach" message, and when nothing succeeds the ticket counts as
 * saved to the folder.
 */
#include "KestrelCore/Agents/DeliveryPlanner.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/SampleSession.hpp"

namespace Kestrel::DeliveryPlannerTests {
namespace {

TEST(DeliveryPlanner, CopiesFirstThenPastesIntoTheSession) {
  const AgentSession codex = TestSupport::sampleSession("t1");
  const struct {
    bool withSession, copies, pastes;
    DeliveryOutcome outcome;
    std::string calls;
  } cases[] = {
      {false, true, true, {DeliveryRoute::clipboard, AckStatus::copied, "Copied. Paste into any AI."}, "copy"},
      {false, false, true, {DeliveryRoute::folder, AckStatus::saved, "Saved to your tickets folder."}, "copy"},
      {true, true, false,
       {DeliveryRoute::clipboard, AckStatus::copied, "Couldn't reach Codex. Copied. Paste into any AI."}, "copy paste"},
      {true, false, true, {DeliveryRoute::paste, AckStatus::delivered, "Sent to Codex"}, "copy paste"},
      {true, true, true, {DeliveryRoute::paste, AckStatus::delivered, "Sent to Codex"}, "copy paste"},
      {true, false, false, {DeliveryRoute::folder, AckStatus::saved, "Saved to your tickets folder."}, "copy paste"},
  };
  for (const auto& c : cases) {
    // The copy callback writes "copy" and the paste callback writes " paste", so "copy paste"
    // proves the order of the calls.
    std::string calls;
    const DeliveryOutcome outcome = DeliveryPlanner().deliver(
        c.withSession ? std::optional<AgentSession>(codex) : std::nullopt,
        [&](const AgentSession& to) {
          EXPECT_EQ(to, codex);
          calls += " paste";
          // Besides returning the case's result, this callback checks it was handed the same
          // session that was passed in.
          return c.pastes;
        },
        [&] {
          calls += "copy";
          return c.copies;
        });
    EXPECT_EQ(outcome, c.outcome) << c.outcome.message;
    EXPECT_EQ(calls, c.calls);
  }
  // Route and status encode as their raw texts, next to the message.
  EXPECT_EQ(KestrelJSON::encoder(false).encode(cases[0].outcome),
            R"({"route":"clipboard","status":"copied","message":"Copied. Paste into any AI."})");
}

}  // namespace
}  // namespace Kestrel::DeliveryPlannerTests
