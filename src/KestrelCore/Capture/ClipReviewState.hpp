#pragma once
// One clip under review before it becomes a ticket: its frame clock, what the
// app did during the clip, the circles the user drew on frames and the notes.
// The host draws the review screen from this value, feeds it the user's edits
// and, on send, takes composedNote() as the ticket's note and marks() as its
// marks.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Capture/FrameClock.hpp"
#include "KestrelProtocol/Model/Mark.hpp"
#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// Something the app did during the clip, on the clip's own time axis.
struct ClipEvent {
  enum class Kind { tap, request, log, hitch, error, screen, other };

  std::int64_t id = 0;
  double t = 0;  // seconds from the start of the clip
  Kind kind = Kind::other;
  std::string text;  // the line shown for the event
  bool isError = false;
  // A short label that puts the event on the timeline as a marker.
  std::optional<std::string> marker;

  bool operator==(const ClipEvent&) const = default;
};

template <>
struct EnumText<ClipEvent::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 7> raw = {"tap", "request", "log", "hitch", "error", "screen", "other"};
};

// A circle drawn on one frame of the clip.
struct ClipCircle {
  std::int64_t id = 0;
  std::int64_t frame = 0;
  double t = 0;  // the frame's time in seconds
  std::vector<Point> points;
  std::string note;

  Rect bounds() const { return Rect::bounding(points); }

  bool operator==(const ClipCircle&) const = default;
};

class ClipReviewState {
 public:
  FrameClock clock;
  // Ascending in t as the initialiser sorts them; a list assigned later is
  // taken as given.
  std::vector<ClipEvent> events;
  std::string note;  // the note of the whole clip
  std::optional<std::string> heard;

  // Events sorted by time; equal times keep their order.
  explicit ClipReviewState(FrameClock clock, std::vector<ClipEvent> events = {}, std::string note = {},
                           std::optional<std::string> heard = std::nullopt);

  // In drawing order.
  const std::vector<ClipCircle>& circles() const { return circles_; }

  // The frame is limited to the clip; circle ids are never reused, also
  // after deleteCircle, undo and clearAll.
  ClipCircle addCircle(std::vector<Point> points, std::int64_t frame);
  // The first circle with the id gets the note as given; no such circle, no
  // change.
  void setNote(std::string text, std::int64_t circleID);
  void deleteCircle(std::int64_t circleID);
  // Removes the last circle drawn.
  std::optional<ClipCircle> undo();
  void clearAll() { circles_.clear(); }
  // The 1-based position of the circle among those drawn.
  std::optional<std::int64_t> number(std::int64_t circleID) const;

  // Full strength on the circle's own frame, below half on the frames around
  // it, fading to nothing fadeFrames + 1 frames away.
  double opacity(const ClipCircle& circle, std::int64_t frame, std::int64_t fadeFrames) const;
  // The events with a marker, in time order.
  std::vector<ClipEvent> markers() const;
  // The events up to a moment (of the given kinds; all without a set),
  // newest first.
  std::vector<ClipEvent> feed(double upTo, const std::optional<std::set<ClipEvent::Kind>>& kinds = std::nullopt) const;
  // "future", "hot" (within the last 0.6 s) or "past": the contract with the
  // drawing code.
  std::string heat(const ClipEvent& event, double at) const;
  // The next marker after the moment, or else the next event of any kind.
  std::optional<ClipEvent> nextEvent(double after) const;
  // The previous marker before the moment; never an event without a marker,
  // so stepping back only stops on the timeline's markers.
  std::optional<ClipEvent> previousEvent(double before) const;
  // The first error or hitch, else the end of the clip, in seconds.
  double suspiciousMoment() const;
  // The latest tap or request within `window` seconds before a moment:
  // "at " and its text, or "1.3 s after " and its text.
  std::optional<std::string> context(double moment, double window) const;

  // One mark per circle, in drawing order, with its time in the clip.
  std::vector<Mark> marks() const;
  // The trimmed clip note, then one line per circle in time order:
  // "1. 0:03.2 (0.3 s after tap Buy): the note".
  std::string composedNote() const;
  std::string circlesLabel() const;

  // The clip's events from the ticket captured at its end: the timeline, the
  // network requests, the console and the health hitches, on the clip's time
  // axis, ids in that order, then sorted by time.
  static std::vector<ClipEvent> eventsFrom(const Ticket& ticket, std::int64_t clipDurationMs);

  bool operator==(const ClipReviewState&) const = default;

 private:
  std::vector<ClipCircle> circles_;
  std::int64_t nextID_ = 1;
};

}  // namespace Kestrel
