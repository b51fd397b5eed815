/*
 * Tests a pool that runs submitted callables on worker threads and counts each one in a WorkGroup
 * until it returns. Most tests park items on a shared future that a promise releases later, then
 * check that other items still run, that the thread cap holds, that a throwing item leaves the
 * queue usable, that idle workers exit after idleTimeout and new ones start afterwards, and that
 * destroying the queue drops queued items without waiting for a running one. Every wait is bounded
 * by patience, so a failure ends a test rather than hanging it.
 */
#include "bridge/WorkQueue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace Kestrel::WorkQueueTests {
namespace {

using namespace std::chrono_literals;

// Generous: only reached when something is wrong.
constexpr auto patience = 10s;

TEST(WorkQueue, ABlockedItemDoesNotHoldUpLaterOnes) {
  // A cap of 256 leaves room for a second worker while the first one is held, so the fast item can
  // run beside it.
  WorkQueue queue("test", {.maxThreads = 256, .idleTimeout = 5s});
  WorkGroup group;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> slowStarted;
  std::promise<void> fastDone;

  // The shared_future is captured by value, so each item holds its own handle while the promise
  // stays in the test frame.
  queue.submit(group, [&, released] {
    slowStarted.set_value();
    released.wait();
  });
  // Waiting until the slow item is running means the fast item is submitted while a worker is
  // already occupied.
  ASSERT_EQ(slowStarted.get_future().wait_for(patience), std::future_status::ready);
  queue.submit(group, [&] { fastDone.set_value(); });
  EXPECT_EQ(fastDone.get_future().wait_for(patience), std::future_status::ready);

  // The group still waits for the stuck item, and not a moment longer.
  EXPECT_FALSE(group.waitFor(50ms));
  // pending() counts items not yet returned: the fast one has finished, so only the held item
  // remains.
  EXPECT_EQ(group.pending(), 1u);
  release.set_value();
  EXPECT_TRUE(group.waitFor(patience));
}

TEST(WorkQueue, ManyItemsAllRunWhileSomeBlock) {
  WorkQueue queue("test");
  WorkGroup group;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  // 1000 items, where i = 0, 100, ..., 900 block: that is 10 held items and 990 counting ones,
  // which gives the expected 990 and 10 below.
  for (int i = 0; i < 1000; ++i) {
    if (i % 100 == 0) {
      queue.submit(group, [released] { released.wait(); });
    } else {
      queue.submit(group, [&] { ++ran; });
    }
  }
  // Polls on the counter, because the group cannot finish while the ten held items are still
  // parked.
  for (auto deadline = std::chrono::steady_clock::now() + patience;
       ran < 990 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(ran, 990);
  EXPECT_EQ(group.pending(), 10u);
  release.set_value();
  EXPECT_TRUE(group.waitFor(patience));
  // Even with ten items parked at once, the thread count stays within 256.
  EXPECT_LE(queue.threadCount(), 256u);
}

TEST(WorkQueue, BeyondTheCapItemsWaitTheirTurn) {
  // Two held items fill both workers, so the third item has to sit in the queue.
  WorkQueue queue("test", {.maxThreads = 2, .idleTimeout = 5s});
  WorkGroup group;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> ran{0};
  queue.submit(group, [released] { released.wait(); });
  queue.submit(group, [released] { released.wait(); });
  queue.submit(group, [&] { ++ran; });
  // After 50ms the third item still has not run, and no third thread was started for it.
  EXPECT_FALSE(group.waitFor(50ms));
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(queue.threadCount(), 2u);
  release.set_value();
  EXPECT_TRUE(group.waitFor(patience));
  EXPECT_EQ(ran, 1);
}

TEST(WorkQueue, AThrowingItemLeavesTheGroupAndTheQueueWorking) {
  WorkQueue queue("test");
  WorkGroup group;
  std::promise<void> after;
  // The exception must not keep the item counted, or waitFor would time out here.
  queue.submit(group, [] { throw std::runtime_error("boom"); });
  EXPECT_TRUE(group.waitFor(patience));
  queue.submit(group, [&] { after.set_value(); });
  EXPECT_EQ(after.get_future().wait_for(patience), std::future_status::ready);
  EXPECT_TRUE(group.waitFor(patience));
}

TEST(WorkQueue, IdleWorkersExit) {
  // With a 20ms idle timeout, all eight workers should exit soon after the group drains.
  WorkQueue queue("test", {.maxThreads = 8, .idleTimeout = 20ms});
  WorkGroup group;
  for (int i = 0; i < 8; ++i) queue.submit(group, [] {});
  EXPECT_TRUE(group.waitFor(patience));
  for (auto deadline = std::chrono::steady_clock::now() + patience;
       queue.threadCount() > 0 && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(queue.threadCount(), 0u);
  // And the queue starts workers again afterwards.
  std::promise<void> done;
  // Submitted without a group; the promise alone shows that a new worker picked it up.
  queue.submit([&] { done.set_value(); });
  EXPECT_EQ(done.get_future().wait_for(patience), std::future_status::ready);
}

TEST(WorkQueue, DestructionDoesNotWaitForAStuckItemAndDropsQueuedOnes) {
  WorkGroup group;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  std::atomic<bool> queuedRan{false};
  // Held in a unique_ptr, so the queue can be destroyed from another thread while the test keeps
  // control.
  auto queue = std::make_unique<WorkQueue>("test", WorkQueue::Options{.maxThreads = 1, .idleTimeout = 5s});
  queue->submit(group, [&started, released] {
    started.set_value();
    released.wait();
  });
  ASSERT_EQ(started.get_future().wait_for(patience), std::future_status::ready);
  // With one worker held, this item stays queued, which is why pending() is 2.
  queue->submit(group, [&] { queuedRan = true; });
  EXPECT_EQ(group.pending(), 2u);

  // The queue is destroyed on an async thread, so if the destructor blocks on the held item, this
  // thread can still time out and release it.
  auto destroyed = std::async(std::launch::async, [&] { queue.reset(); });
  bool promptly = destroyed.wait_for(patience) == std::future_status::ready;
  EXPECT_TRUE(promptly);
  // The queued item was dropped and left the group; the stuck one still
  // counts until it returns.
  EXPECT_EQ(group.pending(), promptly ? 1u : 2u);
  // Releasing lets the held item return; waiting on destroyed makes sure reset() has finished
  // before the checks that follow.
  release.set_value();
  destroyed.wait();
  EXPECT_TRUE(group.waitFor(patience));
  // The dropped item never ran, even after the queue was gone.
  EXPECT_FALSE(queuedRan);
}

}  // namespace
}  // namespace Kestrel::WorkQueueTests
