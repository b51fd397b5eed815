#pragma once
// One clip request sent to several sources at once: who was asked, who
// answered with what and when, who could not and why, and, from the clock
// the caller passes, whether to keep waiting, to open the review or to give
// up. Sources are told apart by id alone, never by name. Nothing here runs a
// timer; the outcome is worked out afresh on each call, so a late answer can
// still turn `nothing` into `review`.
//
// Payload is whatever the host keeps with an answer. The queries hand back
// copies of answers, so a host whose clips are large keeps them behind a
// shared pointer.

#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Capture/ClipRecency.hpp"
#include "KestrelCore/Capture/ClipSource.hpp"
#include "KestrelCore/Capture/VideoSegment.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

template <class Payload>
class ClipRound {
 public:
  struct Answer {
    ClipSource source;  // the expected source that answered
    Payload payload;
    Date at;  // arrival

    bool operator==(const Answer&) const = default;
  };

  enum class Outcome { waiting, review, nothing };

  // How long after it was asked a round takes answers, in seconds.
  static constexpr double lifetime = 120;

  // `grace`: seconds to wait for the others once the first answer is in;
  // `timeout`: the longest wait, in seconds from `asked`.
  ClipRound(std::string id, Date asked, std::vector<ClipSource> expected, double grace, double timeout)
      : id_(std::move(id)), asked_(asked), expected_(std::move(expected)), grace_(grace), timeout_(timeout) {}

  const std::string& id() const { return id_; }
  Date asked() const { return asked_; }
  const std::vector<ClipSource>& expected() const { return expected_; }
  // In arrival order.
  const std::vector<Answer>& answers() const { return answers_; }
  const std::map<std::string, std::string, std::less<>>& failures() const { return failures_; }
  double grace() const { return grace_; }
  double timeout() const { return timeout_; }
  void setGrace(double seconds) { grace_ = seconds; }
  void setTimeout(double seconds) { timeout_ = seconds; }

  // Expected sources, in their order, that neither answered nor failed.
  std::vector<ClipSource> pending() const {
    std::vector<ClipSource> sources;
    for (const ClipSource& source : expected_) {
      if (!hasAnswer(source.id) && !failures_.contains(source.id)) sources.push_back(source);
    }
    return sources;
  }

  bool allResolved() const {
    return std::all_of(expected_.begin(), expected_.end(), [this](const ClipSource& source) {
      return hasAnswer(source.id) || failures_.contains(source.id);
    });
  }

  // Takes the first answer of an expected source, replacing a failure it
  // reported; false for any other id and for a second answer. The clock
  // plays no part here: whether a round still takes answers is accepts().
  bool deliver(Payload payload, std::string_view sourceID, Date at) {
    const ClipSource* source = expectedSource(sourceID);
    if (source == nullptr || hasAnswer(sourceID)) return false;
    if (const auto failure = failures_.find(sourceID); failure != failures_.end()) failures_.erase(failure);
    answers_.push_back(Answer{*source, std::move(payload), at});
    return true;
  }

  // Records why an expected source that has not answered cannot; a later
  // reason replaces an earlier one. An answer stands over any reason.
  void fail(std::string_view sourceID, std::string reason) {
    if (expectedSource(sourceID) == nullptr || hasAnswer(sourceID)) return;
    failures_.insert_or_assign(std::string(sourceID), std::move(reason));
  }

  // Review once every source answered or failed, `grace` after the first
  // answer, or at `timeout`, whichever comes first; nothing when the round
  // ends without an answer.
  Outcome outcome(Date now) const {
    const double sinceAsked = VideoSegment::seconds(asked_, now);
    if (answers_.empty()) return !allResolved() && sinceAsked < timeout_ ? Outcome::waiting : Outcome::nothing;
    Date first = answers_.front().at;
    for (const Answer& answer : answers_) first = std::min(first, answer.at);
    if (allResolved() || VideoSegment::seconds(first, now) >= grace_ || sinceAsked >= timeout_) {
      return Outcome::review;
    }
    return Outcome::waiting;
  }

  // The answers in the order of their sources in `expected`.
  std::vector<Answer> ordered() const {
    std::vector<Answer> sorted = answers_;
    std::stable_sort(sorted.begin(), sorted.end(), [this](const Answer& a, const Answer& b) {
      return position(a.source.id) < position(b.source.id);
    });
    return sorted;
  }

  // The answer from the source used most recently; among sources never
  // used, the first in display order.
  std::optional<Answer> preselected(const ClipRecency& recency) const {
    const std::vector<Answer> sorted = ordered();
    std::vector<std::string> ids;
    ids.reserve(sorted.size());
    for (const Answer& answer : sorted) ids.push_back(answer.source.id);
    const std::optional<std::string> chosen = recency.mostRecent(ids);
    if (!chosen) return std::nullopt;
    for (const Answer& answer : sorted) {
      if (answer.source.id == *chosen) return answer;
    }
    return std::nullopt;
  }

  // What to throw away when the user keeps the clip of one source, in
  // arrival order.
  std::vector<Answer> discards(std::string_view keeping) const {
    std::vector<Answer> rest;
    for (const Answer& answer : answers_) {
      if (answer.source.id != keeping) rest.push_back(answer);
    }
    return rest;
  }

  // Whether an answer from the source would still be taken: within the
  // round's lifetime, from an expected source, and its first. A clock that
  // reads before `asked` counts as within it; a reported failure does not
  // stop a later answer.
  bool accepts(std::string_view sourceID, Date now) const {
    return VideoSegment::seconds(asked_, now) < lifetime && expectedSource(sourceID) != nullptr &&
           !hasAnswer(sourceID);
  }

  // Of the rounds that would take the source's answer now, the one asked
  // last; the earliest in the list among those asked at the same moment.
  // Null when none would. `rounds` is any list of rounds; the pointer points
  // into it, mutable when the list is.
  template <class Rounds>
  static auto newestAccepting(std::string_view sourceID, Rounds& rounds, Date now) -> decltype(&*std::begin(rounds)) {
    decltype(&*std::begin(rounds)) newest = nullptr;
    for (auto& round : rounds) {
      if (round.accepts(sourceID, now) && (newest == nullptr || round.asked_ > newest->asked_)) newest = &round;
    }
    return newest;
  }

  // The sources still pending once `after` seconds have passed since the
  // request; none before.
  std::vector<ClipSource> silentSources(Date now, double after) const {
    if (VideoSegment::seconds(asked_, now) < after) return {};
    return pending();
  }

  bool operator==(const ClipRound&) const = default;

 private:
  const ClipSource* expectedSource(std::string_view sourceID) const {
    const std::size_t at = position(sourceID);
    return at < expected_.size() ? &expected_[at] : nullptr;
  }

  bool hasAnswer(std::string_view sourceID) const {
    return std::any_of(answers_.begin(), answers_.end(),
                       [sourceID](const Answer& answer) { return answer.source.id == sourceID; });
  }

  // Where the id first stands in `expected`; past the end for an id that is
  // not there.
  std::size_t position(std::string_view sourceID) const {
    const auto found = std::find_if(expected_.begin(), expected_.end(),
                                    [sourceID](const ClipSource& source) { return source.id == sourceID; });
    return static_cast<std::size_t>(found - expected_.begin());
  }

  std::string id_;
  Date asked_;
  std::vector<ClipSource> expected_;
  std::vector<Answer> answers_;
  std::map<std::string, std::string, std::less<>> failures_;
  double grace_;
  double timeout_;
};

}  // namespace Kestrel
