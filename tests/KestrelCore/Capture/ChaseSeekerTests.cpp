/*
 * Tests ChaseSeeker, which keeps at most one seek running and collapses later requests into a
 * single pending seek. run drives a fresh seeker through a script of request, completed and settle
 * calls. After each call it checks the seek the call says to start, the in-flight and pending
 * seeks, the settled value, and that isIdle means neither is set. The scripts cover the newest
 * request winning, skipping exact seeks to the frame already settled, and how velocity, a final
 * request and settle choose between fast and exact.
 */
#include "KestrelCore/Capture/ChaseSeeker.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace Kestrel {
// Lets gtest print a seek as its precision and value in failure messages.
void PrintTo(const ChaseSeeker::Seek& seek, std::ostream* out) {
  *out << (seek.precision == ChaseSeeker::Precision::exact ? "exact " : "fast ") << seek.value;
}
}  // namespace Kestrel

namespace Kestrel::ChaseSeekerTests {
namespace {

using Seek = ChaseSeeker::Seek;
using Seeks = std::optional<Seek>;
constexpr auto fast = ChaseSeeker::Precision::fast;
constexpr auto exact = ChaseSeeker::Precision::exact;

// One call and the seeker's state after it.
struct Step {
  std::string call;  // "request v velocity [final]", "completed", "settle v"
  std::int64_t value = 0;
  double velocity = 0;
  bool isFinal = false;
  // The seek the call returned for the caller to start, if any. The three fields below are the
  // expected state afterwards.
  Seeks started;
  Seeks inFlight;
  Seeks pending;
  std::optional<std::int64_t> settled;
};

void run(const std::vector<Step>& steps) {
  ChaseSeeker seeker;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1) + ": " + step.call + " " + std::to_string(step.value));
    Seeks started;
    if (step.call == "request") {
      started = seeker.request(step.value, step.velocity, step.isFinal);
    } else if (step.call == "completed") {
      started = seeker.completed();
    } else {
      started = seeker.settle(step.value);
    }
    EXPECT_EQ(started, step.started);
    EXPECT_EQ(seeker.inFlight, step.inFlight);
    EXPECT_EQ(seeker.pending, step.pending);
    EXPECT_EQ(seeker.settled, step.settled);
    EXPECT_EQ(seeker.isIdle(), !step.inFlight && !step.pending);
  }
}

TEST(ChaseSeeker, TheNewestPendingSeekWins) {
  // While the seek to 10 runs, each request replaces the pending one. Completion then starts only
  // the newest, 40. Velocities from 500 to 800, and -700, all give fast seeks under the default
  // threshold. Completion with nothing in flight starts nothing.
  run({
      {"completed", 0, 0, false, {}, {}, {}, {}},
      {"request", 10, 500, false, Seek{10, fast}, Seek{10, fast}, {}, {}},
      {"request", 20, 600, false, {}, Seek{10, fast}, Seek{20, fast}, {}},
      {"request", 30, -700, false, {}, Seek{10, fast}, Seek{30, fast}, {}},
      {"request", 40, 800, false, {}, Seek{10, fast}, Seek{40, fast}, {}},
      // A fast seek leaves nothing settled.
      {"completed", 0, 0, false, Seek{40, fast}, Seek{40, fast}, {}, {}},
      {"completed", 0, 0, false, {}, {}, {}, {}},
      {"completed", 0, 0, false, {}, {}, {}, {}},
  });
}

TEST(ChaseSeeker, AnExactSeekToTheSettledFrameStartsNothing) {
  // Velocity 100 gives an exact seek, and completing it settles 50. After that, exact requests and
  // settles to 50 start nothing, including a final request at 399. A fast seek to 50 at 400 still
  // runs and does not change the settled value.
  run({
      {"request", 50, 100, false, Seek{50, exact}, Seek{50, exact}, {}, {}},
      {"completed", 0, 0, false, {}, {}, {}, 50},
      {"request", 50, 0, false, {}, {}, {}, 50},
      {"request", 50, 399, true, {}, {}, {}, 50},
      {"settle", 50, 0, false, {}, {}, {}, 50},
      // A fast seek to the same value still runs: it may land elsewhere.
      {"request", 50, 400, false, Seek{50, fast}, Seek{50, fast}, {}, 50},
      {"settle", 50, 0, false, {}, Seek{50, fast}, Seek{50, exact}, 50},
      // The pending exact seek is already on screen once the fast one ends.
      {"completed", 0, 0, false, {}, {}, {}, 50},
  });
}

TEST(ChaseSeeker, FinalAndSettlePositionsAreExact) {
  // A final request is exact even at velocity 1000. Settle queues an exact seek, and each exact
  // completion records its value as settled.
  run({
      {"request", 10, 1000, false, Seek{10, fast}, Seek{10, fast}, {}, {}},
      {"request", 70, 1000, true, {}, Seek{10, fast}, Seek{70, exact}, {}},
      {"completed", 0, 0, false, Seek{70, exact}, Seek{70, exact}, {}, {}},
      {"settle", 90, 0, false, {}, Seek{70, exact}, Seek{90, exact}, {}},
      {"completed", 0, 0, false, Seek{90, exact}, Seek{90, exact}, {}, 70},
      {"completed", 0, 0, false, {}, {}, {}, 90},
      {"settle", 70, 0, false, Seek{70, exact}, Seek{70, exact}, {}, 90},
  });
  // The constructor argument sets fastVelocity, so 49.9 falls below it and the seek is exact.
  ChaseSeeker slowOnly(50);
  EXPECT_EQ(slowOnly.request(5, 49.9, false), (Seek{5, exact}));
  EXPECT_EQ(slowOnly.fastVelocity, 50);
}

}  // namespace
}  // namespace Kestrel::ChaseSeekerTests
