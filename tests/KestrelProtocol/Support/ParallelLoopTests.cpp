/*
 * Checks ParallelLoop::run from the caller's side. Each index below the count runs exactly once,
 * and the work spreads over more than one thread when the machine allows. A count of zero calls
 * nothing. An item that throws stops the remaining items, and its exception comes back out of run.
 */
#include "KestrelProtocol/Support/ParallelLoop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Kestrel::ParallelLoopTests {
namespace {

TEST(ParallelLoop, EveryIndexOnceOnSeveralThreads) {
  std::vector<std::atomic<int>> calls(500);
  std::mutex lock;
  std::set<std::thread::id> threads;
  ParallelLoop::run(calls.size(), [&](std::size_t i) {
    ++calls[i];
    // The sleep keeps each item busy long enough for other workers to pick up items, so the
    // thread-count check below does not pass or fail by luck.
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::lock_guard held(lock);
    threads.insert(std::this_thread::get_id());
  });
  for (const auto& count : calls) EXPECT_EQ(count.load(), 1);
  // On a single-core machine one thread is enough. Otherwise at least two distinct thread ids must
  // have run items.
  EXPECT_GE(threads.size(), std::min(2u, ParallelLoop::availableCores()));
  // A zero count must not call the body at all; the FAIL would report any call.
  ParallelLoop::run(0, [](std::size_t) { FAIL() << "no index to run"; });
}

TEST(ParallelLoop, FirstFailureStopsTheRestAndReachesTheCaller) {
  std::atomic<int> ran{0};
  std::atomic<bool> failed{false};
  EXPECT_THROW(ParallelLoop::run(100000,
                                 [&](std::size_t i) {
                                   ++ran;
                                   // Index 10 sets the flag before throwing, so items waiting in
                                   // the loop below are released once the failure is on its way.
                                   if (i == 10) {
                                     failed = true;
                                     throw std::runtime_error("index 10");
                                   }
                                   // Later items wait for the failure, so a busy machine that
                                   // stalls the failing thread cannot let them all run first.
                                   for (int wait = 0; i > 10 && !failed && wait < 100000; ++wait) {
                                     std::this_thread::sleep_for(std::chrono::microseconds(100));
                                   }
                                 }),
               std::runtime_error);
  // Fewer than all 100000 items ran, which shows the failure stopped the loop from starting the
  // rest.
  EXPECT_LT(ran.load(), 100000);
}

}  // namespace
}  // namespace Kestrel::ParallelLoopTests
