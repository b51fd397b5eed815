/*
 * Tracks a clip request's rows and phase against times the host passes in. arrived and missing
 * change single rows and stamp changedAt. nothingCame and timedOut close a gathering by turning
 * every waiting row unanswered. openDelay and grace turn that state into waits, and failures_
 * keeps each source's latest failure so a lone source's failed card can name its cause.
 * ClipArrival separately sorts an incoming clip by the state of its round.
 */
#include "KestrelCore/Capture/ClipGather.hpp"

#include <algorithm>
#include <utility>

#include "KestrelCore/Capture/VideoSegment.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr std::size_t shortReasonChars = 44;

// Each argument is one grapheme cluster, so a mark only ends a sentence when it stands alone as a
// cluster.
bool endsGatherSentence(std::string_view character) {
  return character == "." || character == "!" || character == "?" || character == "\n";
}

}  // namespace

std::optional<std::string> ClipGather::RowStatus::detail() const {
  switch (kind_) {
    case Kind::failed: return reason_;
    case Kind::noAnswer: return "No answer";
    case Kind::waiting:
    case Kind::arrived: return std::nullopt;
  }
  return std::nullopt;
}

ClipGather::ClipGather(const std::vector<ClipSource>& sources, int seconds, Date startedAt, double limit)
    : seconds_(seconds), startedAt_(startedAt), limit_(limit), changedAt_(startedAt) {
  rows_.reserve(sources.size());
  for (const ClipSource& source : sources) rows_.push_back(Row{source, RowStatus::waiting()});
}

std::string ClipGather::title() const { return "Getting the last " + std::to_string(seconds_) + " s"; }

std::string ClipGather::subtitle() const {
  if (rows_.size() == 1) return "from 1 device";
  return "from " + std::to_string(rows_.size()) + " devices";
}

bool ClipGather::canShowNow() const {
  return phase_.kind() == Phase::Kind::gathering && arrivedCount() > 0 && waitingCount() > 0;
}

std::optional<std::string> ClipGather::failureLine() const {
  if (phase_.kind() != Phase::Kind::failed) return std::nullopt;
  return phase_.sentence();
}

std::size_t ClipGather::count(RowStatus::Kind kind) const {
  return static_cast<std::size_t>(
      std::count_if(rows_.begin(), rows_.end(), [kind](const Row& row) { return row.status.kind() == kind; }));
}

ClipGather::Row* ClipGather::row(std::string_view sourceID) {
  const auto found =
      std::find_if(rows_.begin(), rows_.end(), [sourceID](const Row& row) { return row.source.id == sourceID; });
  return found == rows_.end() ? nullptr : &*found;
}

void ClipGather::arrived(std::string_view sourceID, Date now) {
  Row* found = row(sourceID);
  // Unknown ids are ignored, and an arrived row stays arrived, which keeps repeats from moving
  // changedAt.
  if (found == nullptr || found->status.kind() == RowStatus::Kind::arrived) return;
  found->status = RowStatus::arrived();
  // The source has its clip now, so a later failure summary no longer names its old failure.
  if (const auto failure = failures_.find(sourceID); failure != failures_.end()) failures_.erase(failure);
  changedAt_ = now;
}

void ClipGather::missing(std::string_view sourceID, const ClipFailure& failure, Date now) {
  Row* found = row(sourceID);
  // A failure never undoes an arrival; for any other row the newest failure replaces both the row
  // status and the stored failure.
  if (found == nullptr || found->status.kind() == RowStatus::Kind::arrived) return;
  found->status = status(failure);
  failures_.insert_or_assign(std::string(sourceID), failure);
  changedAt_ = now;
}

ClipGather::RowStatus ClipGather::status(const ClipFailure& failure) {
  switch (failure.kind()) {
    case ClipFailure::Kind::noAnswer:
    case ClipFailure::Kind::tooSlow: return RowStatus::noAnswer();
    case ClipFailure::Kind::unsupported: return RowStatus::failed("Can't record clips");
    case ClipFailure::Kind::nothingRecorded: return RowStatus::failed("Nothing recorded yet");
    case ClipFailure::Kind::emptyClip: return RowStatus::failed("Nothing in the clip");
    case ClipFailure::Kind::said:
      return RowStatus::failed(shortReason(failure.text()).value_or("Couldn't make the clip"));
  }
  return RowStatus::noAnswer();
}

std::optional<std::string> ClipGather::shortReason(std::string_view text) {
  // The words come from a phone; ill-formed bytes are shown as U+FFFD, never
  // passed on.
  std::string scrubbed;
  if (!UnicodeText::isValidUTF8(text)) {
    scrubbed = UnicodeText::scrubbedUTF8(text);
    text = scrubbed;
  }
  std::string_view rest = UnicodeText::trimmedWhiteSpace(text);
  if (rest.empty()) return std::nullopt;
  // The first sentence, counted in characters so that a mark joined to what
  // follows it (a full stop under an accent) ends nothing.
  std::string_view first = rest;
  // start is the byte offset where the current sentence begins, and at is the offset of the
  // cluster being read.
  std::size_t start = 0;
  std::size_t at = 0;
  for (const std::string_view character : UnicodeText::graphemeClusters(rest)) {
    if (endsGatherSentence(character)) {
      // A mark with text before it ends the first sentence; marks at the very start are skipped
      // over, so ". Hi" gives "Hi".
      if (at > start) {
        first = rest.substr(start, at - start);
        break;
      }
      start = at + character.size();
    }
    at += character.size();
  }
  // If no mark ended a sentence after some text, the sentence runs to the end, so "no clip" is
  // taken whole; a break leaves at short of the end and skips this.
  if (at == rest.size() && start < rest.size()) first = rest.substr(start);
  first = UnicodeText::trimmedBlanks(first);
  std::string reason;
  // Text longer than 44 clusters keeps 43 and adds the ellipsis, so the result is at most 44
  // characters.
  if (UnicodeText::graphemeCount(first) > shortReasonChars) {
    reason = UnicodeText::trimmedBlanks(UnicodeText::graphemePrefix(first, shortReasonChars - 1));
    reason += "\u2026";
  } else {
    reason = first;
  }
  if (reason.empty()) return std::nullopt;
  return reason;
}

void ClipGather::reviewOpens(Date now) {
  if (phase_.kind() != Phase::Kind::gathering) return;
  phase_ = Phase::finishing();
  changedAt_ = now;
}

// Leaves changedAt to the callers; each waiting row also stores noAnswer so that failureSummary
// can word it.
void ClipGather::markUnanswered() {
  for (Row& each : rows_) {
    if (each.status.kind() != RowStatus::Kind::waiting) continue;
    each.status = RowStatus::noAnswer();
    failures_.insert_or_assign(each.source.id, ClipFailure::noAnswer());
  }
}

bool ClipGather::nothingCame(Date now) {
  if (phase_.kind() != Phase::Kind::gathering || arrivedCount() > 0) return false;
  markUnanswered();
  phase_ = Phase::failed(failureSummary());
  changedAt_ = now;
  return true;
}

bool ClipGather::timedOut(Date now) {
  if (phase_.kind() != Phase::Kind::gathering || VideoSegment::seconds(startedAt_, now) < limit_) return false;
  markUnanswered();
  changedAt_ = now;
  // With a clip in, the phase stays gathering, so the review can still open.
  if (arrivedCount() == 0) phase_ = Phase::failed(failureSummary());
  return true;
}

std::string ClipGather::failureSummary() const {
  // Several sources, or none, get one general sentence; a single source is worded from its stored
  // failure, defaulting to noAnswer.
  if (rows_.size() != 1) return "None of them made a clip. Open your app on one of them, then try again.";
  const Row& only = rows_.front();
  const auto failure = failures_.find(only.source.id);
  return (failure == failures_.end() ? ClipFailure::noAnswer() : failure->second).sentence(only.source);
}

double ClipGather::openDelay(Date now, bool reduceMotion) const {
  if (isDismissed_ || phase_.kind() != Phase::Kind::gathering || arrivedCount() == 0) return 0;
  // Counts down from the last change: with a 0.45 s beat and a change 0.2 s ago, 0.25 s is left,
  // and past the beat the result is 0.
  const double wait = (reduceMotion ? reduceMotionBeat : beat) - VideoSegment::seconds(changedAt_, now);
  return std::max(wait, 0.0);
}

double ClipGather::grace(bool cardShowing, bool showNow) {
  if (showNow) return 0;
  // A show-now request skips the grace; otherwise it is 13 s while the card is visible and 3 s
  // while it is not.
  return cardShowing ? patientGrace : quickGrace;
}

ClipArrival ClipArrival::classify(bool roundOpen, bool roundDiscarded, bool hasMedia) {
  // A discarded round drops the clip whatever it holds; otherwise a clip with media answers an
  // open round or waits quietly without one, and an empty clip only matters to an open round.
  if (roundDiscarded) return dropped(Reason::momentDiscarded);
  if (hasMedia) return roundOpen ? answersRound() : waitsQuietly();
  return roundOpen ? emptyForRound() : dropped(Reason::nothingToShow);
}

std::string ClipArrival::readyLine(std::optional<std::string_view> from) {
  if (!from || from->empty()) return "A clip is ready to review";
  std::string line = "A clip from ";
  line += *from;
  line += " is ready to review";
  return line;
}

std::string ClipArrival::readyLine(const std::vector<std::string>& devices) {
  if (devices.empty()) return readyLine(std::optional<std::string_view>());
  if (devices.size() == 1) return readyLine(std::optional<std::string_view>(devices.front()));
  return "Clips from " + std::to_string(devices.size()) + " devices are ready to review";
}

}  // namespace Kestrel
