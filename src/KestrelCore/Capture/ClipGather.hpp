#pragma once
// The progress card of a clip request: one row per source that turns from
// waiting to arrived or to a short reason, the phase of the whole gathering,
// when anything last changed, and the timing rules that decide when the
// review opens and when the gathering gives up. The host calls it with the
// current time and redraws the card. Rows keep changing after the phase has
// left gathering: a late clip still counts.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Capture/ClipFailure.hpp"
#include "KestrelCore/Capture/ClipSource.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

class ClipGather {
 public:
  class RowStatus {
   public:
    enum class Kind { failed, waiting, arrived, noAnswer };

    static RowStatus failed(std::string reason) { return RowStatus(Kind::failed, std::move(reason)); }
    static RowStatus waiting() { return RowStatus(Kind::waiting); }
    static RowStatus arrived() { return RowStatus(Kind::arrived); }
    static RowStatus noAnswer() { return RowStatus(Kind::noAnswer); }

    Kind kind() const { return kind_; }
    // The short reason of `failed`; empty for the other cases.
    const std::string& reason() const { return reason_; }
    bool isResolved() const { return kind_ != Kind::waiting; }
    // What the row shows under the source's name, if anything.
    std::optional<std::string> detail() const;

    bool operator==(const RowStatus&) const = default;

   private:
    explicit RowStatus(Kind kind, std::string reason = {}) : kind_(kind), reason_(std::move(reason)) {}
    Kind kind_;
    std::string reason_;
  };

  struct Row {
    ClipSource source;
    RowStatus status = RowStatus::waiting();

    bool operator==(const Row&) const = default;
  };

  class Phase {
   public:
    enum class Kind { failed, gathering, finishing };

    static Phase failed(std::string sentence) { return Phase(Kind::failed, std::move(sentence)); }
    static Phase gathering() { return Phase(Kind::gathering); }
    static Phase finishing() { return Phase(Kind::finishing); }

    Kind kind() const { return kind_; }
    // The sentence of `failed`; empty for the other cases.
    const std::string& sentence() const { return sentence_; }

    bool operator==(const Phase&) const = default;

   private:
    explicit Phase(Kind kind, std::string sentence = {}) : kind_(kind), sentence_(std::move(sentence)) {}
    Kind kind_;
    std::string sentence_;
  };

  // Seconds.
  static constexpr double beat = 0.45;             // after the last change, before the review opens
  static constexpr double reduceMotionBeat = 0.25;  // the same with reduced motion
  static constexpr double failureHold = 6;          // how long the host keeps a failed card
  static constexpr double defaultLimit = 15;        // the usual `limit`
  static constexpr double quickGrace = 3;           // grace while the card is not showing
  static constexpr double patientGrace = 13;        // grace while it is
  static constexpr double awayAfter = 120;          // idle time after which nobody is there

  // One waiting row per source, in their order; `limit` is the seconds after
  // `startedAt` at which the gathering times out.
  ClipGather(const std::vector<ClipSource>& sources, int seconds, Date startedAt, double limit = defaultLimit);

  int seconds() const { return seconds_; }
  Date startedAt() const { return startedAt_; }
  double limit() const { return limit_; }
  const std::vector<Row>& rows() const { return rows_; }
  const Phase& phase() const { return phase_; }
  bool isDismissed() const { return isDismissed_; }
  // The last change of a row or of the phase.
  Date changedAt() const { return changedAt_; }

  std::string title() const;
  std::string subtitle() const;
  std::size_t arrivedCount() const { return count(RowStatus::Kind::arrived); }
  std::size_t waitingCount() const { return count(RowStatus::Kind::waiting); }
  bool allResolved() const { return waitingCount() == 0; }
  // Some clips are in and others still coming: the user may open the
  // review without waiting.
  bool canShowNow() const;
  // The sentence of a failed gathering.
  std::optional<std::string> failureLine() const;
  bool isShowing() const { return !isDismissed_; }
  void dismiss() { isDismissed_ = true; }

  // A source's clip came, even after it failed or went unanswered. A
  // repeated arrival changes nothing, not even changedAt.
  void arrived(std::string_view sourceID, Date now);
  // A source will send no clip. A row that arrived keeps its clip; any other
  // takes the failure and counts as changed even when it shows the same.
  void missing(std::string_view sourceID, const ClipFailure& failure, Date now);
  // The row status that shows a failure.
  static RowStatus status(const ClipFailure& failure);
  // A source's own explanation cut to its first sentence, and to 44
  // characters with "…"; none when nothing is left.
  static std::optional<std::string> shortReason(std::string_view text);

  // The review takes over from a gathering in progress.
  void reviewOpens(Date now);
  // Every source has given up without a clip: the waiting rows go
  // unanswered and the gathering fails. False, changing nothing, once
  // something arrived or outside gathering.
  bool nothingCame(Date now);
  // At `limit` seconds after the start the waiting rows go unanswered, and
  // the gathering fails unless something arrived. False, changing nothing,
  // before then or outside gathering.
  bool timedOut(Date now);

  // Seconds until the review should open: one beat after the last change,
  // while the card shows a gathering with something in it; else 0.
  double openDelay(Date now, bool reduceMotion) const;
  static double grace(bool cardShowing, bool showNow);
  static bool someoneIsThere(double idleSeconds) { return idleSeconds < awayAfter; }

  bool operator==(const ClipGather&) const = default;

 private:
  std::size_t count(RowStatus::Kind kind) const;
  Row* row(std::string_view sourceID);
  void markUnanswered();
  std::string failureSummary() const;

  int seconds_;
  Date startedAt_;
  double limit_;
  std::vector<Row> rows_;
  Phase phase_ = Phase::gathering();
  bool isDismissed_ = false;
  Date changedAt_;
  std::map<std::string, ClipFailure, std::less<>> failures_;
};

// What a clip that arrives from a helper does, given the state of its round.
class ClipArrival {
 public:
  enum class Kind { dropped, answersRound, emptyForRound, waitsQuietly };
  enum class Reason { nothingToShow, momentDiscarded };

  static ClipArrival dropped(Reason reason) { return ClipArrival(Kind::dropped, reason); }
  static ClipArrival answersRound() { return ClipArrival(Kind::answersRound); }
  static ClipArrival emptyForRound() { return ClipArrival(Kind::emptyForRound); }
  static ClipArrival waitsQuietly() { return ClipArrival(Kind::waitsQuietly); }

  // `hasMedia` is the clip's Ticket::hasClipMedia.
  static ClipArrival classify(bool roundOpen, bool roundDiscarded, bool hasMedia);

  Kind kind() const { return kind_; }
  // Why it was dropped; none unless dropped.
  std::optional<Reason> reason() const { return reason_; }
  bool opensReview() const { return kind_ == Kind::answersRound; }

  // "A clip from <name> is ready to review"; without a name, or with an
  // empty one, "A clip is ready to review".
  static std::string readyLine(std::optional<std::string_view> from);
  // The same for the clips of several devices at once.
  static std::string readyLine(const std::vector<std::string>& devices);

  bool operator==(const ClipArrival&) const = default;

 private:
  explicit ClipArrival(Kind kind, std::optional<Reason> reason = std::nullopt) : kind_(kind), reason_(reason) {}
  Kind kind_;
  std::optional<Reason> reason_;
};

}  // namespace Kestrel
