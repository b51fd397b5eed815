/*
 * Tests the two pieces that govern phone approval prompts. ApprovalPromptQueue keeps one shown
 * prompt and a line of up to eight behind it, keyed by connection. add says whether to show, queue
 * or reject a prompt, and finish removes a connection, promoting the next one only when the shown
 * one ends. ApprovalCooldown counts denials per key and returns a wait that doubles with each
 * strike, up to a day.
 */
#include "KestrelCore/Phones/ApprovalPromptQueue.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KestrelCore/Phones/ApprovalCooldown.hpp"

namespace Kestrel::ApprovalPromptQueueTests {
namespace {

using Queue = ApprovalPromptQueue;

// The display name follows from the connection and the code has a default, so prompts differ by
// connection unless a code is given.
Queue::Prompt prompt(const std::string& connection, const std::string& code = "111111") {
  return {connection, "Phone " + connection, code};
}

// One shown and `waiting` behind it, connections c0, c1, ...
Queue queueWith(std::size_t waiting) {
  Queue queue;
  // Runs waiting + 1 times because the first add is shown, not queued.
  for (std::size_t i = 0; i <= waiting; ++i) queue.add(prompt("c" + std::to_string(i)));
  return queue;
}

TEST(ApprovalPromptQueue, AddFollowsItsRulesInOrder) {
  Queue queue;
  EXPECT_EQ(queue.add(prompt("a")), Queue::Added(Queue::Show{prompt("a")}));
  // Queued carries the number waiting after the add, not a zero-based position.
  EXPECT_EQ(queue.add(prompt("b")), Queue::Added(Queue::Queued{1}));
  EXPECT_EQ(queue.add(prompt("c")), Queue::Added(Queue::Queued{2}));

  // The shown connection asks again: its new code is shown.
  EXPECT_EQ(queue.add(prompt("a", "222222")), Queue::Added(Queue::Show{prompt("a", "222222")}));
  // A waiting connection is replaced where it stands; the count is unchanged.
  EXPECT_EQ(queue.add(prompt("b", "333333")), Queue::Added(Queue::Queued{2}));
  ASSERT_EQ(queue.waitingCount(), 2u);
  EXPECT_EQ(queue.waiting()[0], prompt("b", "333333"));
  EXPECT_EQ(queue.waiting()[1], prompt("c"));
  EXPECT_EQ(queue.current(), prompt("a", "222222"));
}

TEST(ApprovalPromptQueue, TheLineHoldsEightBehindTheShownPrompt) {
  Queue seven = queueWith(7);
  // Seven waiting plus this one makes eight, the most the line holds.
  EXPECT_EQ(seven.add(prompt("new")), Queue::Added(Queue::Queued{8}));

  Queue full = queueWith(8);
  const Queue before = full;
  // A rejected add leaves both the shown prompt and the line as they were.
  EXPECT_EQ(full.add(prompt("new")), Queue::Added(Queue::Rejected{}));
  EXPECT_EQ(full.current(), before.current());
  EXPECT_EQ(full.waiting(), before.waiting());
  // A connection already in the full line still replaces its own prompt.
  EXPECT_EQ(full.add(prompt("c8", "999999")), Queue::Added(Queue::Queued{8}));
}

TEST(ApprovalPromptQueue, FinishPromotesOnlyWhenTheShownConnectionEnds) {
  Queue queue = queueWith(3);  // c0 shown; c1, c2, c3 waiting
  // Finishing a connection that is neither shown nor waiting changes nothing.
  EXPECT_EQ(queue.finish("unknown"), std::nullopt);
  EXPECT_EQ(queue.waitingCount(), 3u);

  // Finishing a waiting connection drops it from the line without disturbing the shown one.
  EXPECT_EQ(queue.finish("c2"), std::nullopt);
  EXPECT_EQ(queue.current(), prompt("c0"));
  EXPECT_EQ(queue.waitingCount(), 2u);

  // The head of the line is promoted and returned.
  EXPECT_EQ(queue.finish("c0"), prompt("c1"));
  EXPECT_EQ(queue.current(), prompt("c1"));
  ASSERT_EQ(queue.waitingCount(), 1u);
  EXPECT_EQ(queue.waiting()[0], prompt("c3"));

  EXPECT_EQ(queue.finish("c1"), prompt("c3"));
  EXPECT_EQ(queue.finish("c3"), std::nullopt);
  EXPECT_EQ(queue.current(), std::nullopt);
  // An empty screen shows the next prompt at once.
  EXPECT_EQ(queue.add(prompt("d")), Queue::Added(Queue::Show{prompt("d")}));
}

TEST(ApprovalPromptQueue, WaitingText) {
  // There is no text for an empty line; one device reads singular, and more read plural.
  EXPECT_EQ(queueWith(0).waitingText(), std::nullopt);
  EXPECT_EQ(queueWith(1).waitingText(), "1 more device waiting");
  EXPECT_EQ(queueWith(3).waitingText(), "3 more devices waiting");
}

TEST(ApprovalCooldown, WaitsDoubleFromTheMostStrikesUpToADay) {
  ApprovalCooldown cooldown;
  // Waits start at 600 s and double per strike, reaching the 86400 s cap at the ninth strike and
  // staying there.
  const double expected[] = {600, 1200, 2400, 4800, 9600, 19200, 38400, 76800, 86400, 86400, 86400};
  for (const double wait : expected) EXPECT_EQ(cooldown.denied({"A"}, 0), wait);
  // Two hundred further strikes stay at the cap, and wait(INT64_MAX) also returns the cap.
  for (int i = 0; i < 200; ++i) EXPECT_EQ(cooldown.denied({"A"}, 0), 86400);
  EXPECT_EQ(ApprovalCooldown::wait(INT64_MAX), 86400);

  ApprovalCooldown together;
  together.denied({"A"}, 0);
  together.denied({"A"}, 0);
  // A has two strikes and B has none. The denial counts from the higher of the two, giving the
  // third-strike wait of 2400 s.
  EXPECT_EQ(together.denied({"A", "B"}, 0), 2400);
  // Both now hold three strikes.
  ApprovalCooldown alone = together;
  // The copy keeps its own counts: each side goes on from three strikes to the fourth-strike wait
  // of 4800 s.
  EXPECT_EQ(alone.denied({"B"}, 0), 4800);
  EXPECT_EQ(together.denied({"A"}, 0), 4800);
}

TEST(ApprovalCooldown, CoolingDownEndsExactlyAtItsTime) {
  ApprovalCooldown cooldown;
  // Denied at 100 s with a 600 s wait, so cooling lasts until 700.
  EXPECT_EQ(cooldown.denied({"A"}, 100), 600);
  EXPECT_TRUE(cooldown.isCoolingDown({"A"}, 699.5));
  // One cooling key among several is enough.
  EXPECT_TRUE(cooldown.isCoolingDown({"B", "A"}, 699.5));
  // Remaining is the time left on the cooling key: 700 - 400 = 300. At the end moment itself the
  // key is no longer cooling.
  EXPECT_EQ(cooldown.remaining({"A", "B"}, 400), 300);
  EXPECT_FALSE(cooldown.isCoolingDown({"A"}, 700));
  EXPECT_EQ(cooldown.remaining({"A"}, 700), 0);
  // Remaining never goes below zero.
  EXPECT_EQ(cooldown.remaining({"A"}, 5000), 0);
  EXPECT_FALSE(cooldown.isCoolingDown({"B"}, 0));
}

TEST(ApprovalCooldown, EmptyKeysRecordNothingAndClearForgets) {
  ApprovalCooldown cooldown;
  // An empty key is not recorded: every denial returns the first-strike wait, and nothing cools.
  EXPECT_EQ(cooldown.denied({""}, 0), 600);
  EXPECT_EQ(cooldown.denied({""}, 0), 600);
  EXPECT_FALSE(cooldown.isCoolingDown({""}, 1));
  EXPECT_EQ(cooldown.remaining({""}, 1), 0);

  // The empty key beside A is skipped, while A still gets its strike.
  cooldown.denied({"A", ""}, 0);
  EXPECT_EQ(cooldown.denied({"A"}, 0), 1200);
  // clear forgets both the strikes and the cooldown, so the next denial is back to 600 s.
  cooldown.clear({"A"});
  EXPECT_FALSE(cooldown.isCoolingDown({"A"}, 1));
  EXPECT_EQ(cooldown.denied({"A"}, 0), 600);
}

}  // namespace
}  // namespace Kestrel::ApprovalPromptQueueTests
