#pragma once
// Which of several device screens a Mac window shows, and where: the host
// hands over a gray picture of the window and, per candidate device, its id
// and a gray picture of its latest screen. The search runs over every
// candidate on a 96-pixel picture of the window, then refines the best four
// at 256 and 512 pixels; the answer is the one candidate clearly shown, or a
// refusal with its reason.

#include <chrono>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "KestrelVision/GrayImage.hpp"
#include "KestrelVision/UnitRect.hpp"

namespace Kestrel::DeviceFrameMatcher {

// The lowest best score that can be accepted, and the lowest lead of the
// best over the runner-up; both inclusive.
inline constexpr double acceptScore = 0.82;
inline constexpr double margin = 0.08;

struct Candidate {
  std::string id;  // the host's
  GrayImage frame;
};

struct Match {
  std::string id;
  UnitRect rect;  // where the frame lies in the window picture
  double score = 0;
  double runnerUp = 0;  // the best competing correlation

  bool operator==(const Match&) const = default;
};

enum class Refusal { nothingToCompare, weak, ambiguous, tooSlow };

// "none", "weak", "ambiguous", "too_slow".
std::string_view rawValue(Refusal refusal);
std::optional<Refusal> refusalFromRaw(std::string_view text);

struct Refused {
  Refusal reason = Refusal::nothingToCompare;
  double best = 0;
  double runnerUp = 0;

  bool operator==(const Refused&) const = default;
};

class Outcome {
 public:
  Outcome(Match match) : value_(std::move(match)) {}
  Outcome(Refused refused) : value_(refused) {}

  std::optional<Match> match() const;
  std::optional<Refused> refused() const;

  bool operator==(const Outcome&) const = default;

 private:
  std::variant<Match, Refused> value_;
};

// The clock of the time budget.
using Clock = std::function<std::chrono::steady_clock::time_point()>;
std::chrono::steady_clock::time_point steadyNow();

// `budget` is in seconds from the call; one that is not a number, or longer
// than 10^9 s, sets no deadline. The clock is read for the deadline, at the
// start of each template width of the coarse search, after each candidate's
// coarse search and refinement, and inside the preparation of pictures
// (fitting the window, judging a frame usable, building summed-area tables)
// after each 2^20 pixels of it, under a millisecond of work (plus, the
// first time a large frame's table is filled, the system's cost of mapping
// its fresh pages): a budget spent while a large frame is prepared ends the
// call part way through that frame. Rows are not cut, so where rows are
// longer than 2^20 pixels the clock is read once a row. Memory in use stays
// within one candidate frame's summed-area table and the window's fitted
// pictures, whatever the number of candidates.
Outcome match(const GrayImage& window, std::span<const Candidate> among, double budget,
              const Clock& clock = steadyNow);

// How well the frame matches at a known place: the best correlation of the
// frame at that rectangle of the window, moved by at most one pixel on a
// picture of the window of at most 512 pixels; 0 when nothing can be
// measured.
double score(const GrayImage& window, const GrayImage& frame, const UnitRect& at);

}  // namespace Kestrel::DeviceFrameMatcher

template <>
struct std::hash<Kestrel::DeviceFrameMatcher::Refusal> {
  std::size_t operator()(Kestrel::DeviceFrameMatcher::Refusal refusal) const {
    return std::hash<std::string_view>()(Kestrel::DeviceFrameMatcher::rawValue(refusal));
  }
};
