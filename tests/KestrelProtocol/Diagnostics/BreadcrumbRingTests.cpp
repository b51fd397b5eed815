/*
 * Exercises a fixed-capacity ring of diagnostic breadcrumbs that scrubs category and message on
 * insertion and drops the oldest entry when full. add and record share the scrubbing; snapshot,
 * lines and count read the current contents in insertion order, and clear empties the ring. The
 * last test runs writers, a reader and a clearer at once to check that every read sees at most
 * capacity entries, each one whole.
 */
#include "KestrelProtocol/Diagnostics/BreadcrumbRing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Kestrel::BreadcrumbRingTests {
namespace {

// Dates are built from microseconds, so whole seconds are scaled by one million.
Date at(std::int64_t seconds) { return Date::fromMicroseconds(seconds * 1'000'000); }

std::vector<std::string> messagesOf(const BreadcrumbRing& ring) {
  std::vector<std::string> messages;
  for (const Breadcrumb& crumb : ring.snapshot()) messages.push_back(crumb.message);
  return messages;
}

TEST(BreadcrumbRing, KeepsTheNewestInCallOrder) {
  BreadcrumbRing ring(3);
  EXPECT_EQ(ring.capacity(), 3u);
  int second = 5;
  // Times decrease as messages are added, so the kept order can only come from call order.
  for (const char* message : {"A", "B", "C", "D", "E"}) ring.add("log", message, at(--second));
  EXPECT_EQ(messagesOf(ring), (std::vector<std::string>{"C", "D", "E"}));
  EXPECT_EQ(ring.snapshot().front(), (Breadcrumb{at(2), "log", "C"}));  // times are kept, not sorted

  // A message that scrubs to nothing pushes nothing out.
  ring.add("log", " \t\n ", at(9));
  EXPECT_EQ(ring.count(), 3u);
  EXPECT_EQ(messagesOf(ring), (std::vector<std::string>{"C", "D", "E"}));

  ring.clear();
  EXPECT_EQ(ring.count(), 0u);
  EXPECT_TRUE(ring.snapshot().empty());

  // A capacity of zero or below is raised to one, so the ring still keeps the newest breadcrumb.
  for (std::int64_t capacity : {0, -3}) {
    BreadcrumbRing single(capacity);
    EXPECT_EQ(single.capacity(), 1u);
    single.add("log", "first", at(1));
    single.add("log", "second", at(2));
    EXPECT_EQ(messagesOf(single), std::vector<std::string>{"second"});
  }
}

TEST(BreadcrumbRing, ScrubsOnTheWayIn) {
  BreadcrumbRing ring(10);
  // Categories are lowercased, URLs become <url>, and each listed name becomes <name>.
  ring.add("Network", "GET https://api.example.com/u/1 for Nord", at(1), {"Nord"});
  ring.add("wi-fi", "x", at(2));
  ring.add("", "y", at(3));
  ring.add(std::string(41, 'a'), "z", at(4));
  ring.add("ui", std::string(130, 'm'), at(5));
  const std::vector<Breadcrumb> crumbs = ring.snapshot();
  ASSERT_EQ(crumbs.size(), 5u);
  EXPECT_EQ(crumbs[0].category, "network");
  EXPECT_EQ(crumbs[0].message, "GET <url> for <name>");
  // A hyphenated, empty or 41-character category falls back to "log".
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(crumbs[i].category, "log");
  // A 130-character message is cut to 119 characters plus an ellipsis.
  EXPECT_EQ(crumbs[4].message, std::string(119, 'm') + "\u2026");
}

// What a call stored, and nothing when it stored nothing: never an older
// breadcrumb.
TEST(BreadcrumbRing, RecordReturnsWhatItStored) {
  BreadcrumbRing ring(2);
  // The returned value is scrubbed too, so the caller sees the stored text rather than its own
  // input.
  EXPECT_EQ(ring.record("Network", "joined Nord's net", at(1), {"Nord"}),
            (Breadcrumb{at(1), "network", "joined <name>'s net"}));
  EXPECT_EQ(ring.record("log", " \n ", at(2)), std::nullopt);
  // The call whose message scrubbed to nothing leaves the count at 1.
  EXPECT_EQ(ring.count(), 1u);
}

TEST(BreadcrumbRing, LinesAreTheNewestAsCategoryAndMessage) {
  BreadcrumbRing ring(5);
  ring.add("log", "Connected", at(1));
  ring.add("net", "Lost", at(2));
  ring.add("ui", "Tapped", at(3));
  // lines returns the newest n entries as "category: message", oldest of them first. Zero and
  // negative counts give nothing, and a huge count gives everything.
  EXPECT_EQ(ring.lines(10), (std::vector<std::string>{"log: Connected", "net: Lost", "ui: Tapped"}));
  EXPECT_EQ(ring.lines(2), (std::vector<std::string>{"net: Lost", "ui: Tapped"}));
  EXPECT_TRUE(ring.lines(0).empty());
  EXPECT_TRUE(ring.lines(-1).empty());
  EXPECT_TRUE(ring.lines(INT64_MIN).empty());
  EXPECT_EQ(ring.lines(INT64_MAX).size(), 3u);
}

// Writers, readers and a clearer at once: every read sees a whole state.
TEST(BreadcrumbRing, ConcurrentUseSeesConsistentStates) {
  BreadcrumbRing ring(8);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int writer = 0; writer < 3; ++writer) {
    // Three writers add 2000 steps each under their own category, far past the capacity of 8.
    threads.emplace_back([&ring, writer] {
      for (int i = 0; i < 2000; ++i) ring.add("w" + std::to_string(writer), "step " + std::to_string(i), at(i));
    });
  }
  std::atomic<int> badReads{0};
  threads.emplace_back([&] {
    while (!stop) {
      const std::vector<Breadcrumb> items = ring.snapshot();
      if (items.size() > 8) ++badReads;
      for (const Breadcrumb& crumb : items) {
        // A message not starting with "step " would mean a torn or foreign entry.
        if (crumb.message.rfind("step ", 0) != 0) ++badReads;
      }
      for (const std::string& line : ring.lines(4)) {
        if (line.find(": step ") == std::string::npos) ++badReads;
      }
      if (ring.count() > 8) ++badReads;
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < 50 && !stop; ++i) {
      ring.clear();
      std::this_thread::yield();
    }
  });
  // The writers are the first three threads; joining them before setting stop keeps the reader
  // checking through the whole write phase.
  for (int writer = 0; writer < 3; ++writer) threads[writer].join();
  stop = true;
  for (std::size_t i = 3; i < threads.size(); ++i) threads[i].join();
  EXPECT_EQ(badReads, 0);
  EXPECT_LE(ring.count(), 8u);
  // After the clears, the ring still accepts entries, and the newest one comes last in a snapshot.
  ring.add("log", "last", at(0));
  EXPECT_EQ(ring.snapshot().back().message, "last");
}

}  // namespace
}  // namespace Kestrel::BreadcrumbRingTests
