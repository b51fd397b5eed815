/*
 * Eight threads share one Locked map through a shared_ptr. Each thread bumps ten counters 2000
 * times under the lock and adds one key of its own. The test then checks the totals, copy, set and
 * the value withLock returns.
 */
#include "KestrelProtocol/Support/Locked.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace Kestrel::LockedTests {
namespace {

TEST(Locked, SharedAmongThreadsEachStepIsWhole) {
  auto counts = std::make_shared<Locked<std::map<int, int>>>();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([counts, t] {
      for (int i = 0; i < 2000; ++i) counts->withLock([&](auto& map) { ++map[i % 10]; });
      counts->withLock([&](auto& map) { map[100 + t] = t; });
    });
  }
  for (auto& thread : threads) thread.join();
  const auto result = counts->copy();
  // Each key i % 10 is hit 2000 / 10 = 200 times per thread, and 8 threads give 1600. Any lost
  // update under the lock would show as a smaller count.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(result.at(i), 1600);
  // The ten counter keys 0..9 plus the per-thread keys 100..107 make 18.
  EXPECT_EQ(result.size(), 18u);
  counts->set({});
  EXPECT_TRUE(counts->copy().empty());
  EXPECT_EQ(counts->withLock([](auto& map) { return map.size(); }), 0u);
}

}  // namespace
}  // namespace Kestrel::LockedTests
