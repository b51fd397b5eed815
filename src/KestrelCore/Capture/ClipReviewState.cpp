/*
 * Holds one clip's review: events kept in time order, the circles the user draws on frames with
 * their notes, and a free-text note. Event queries take seconds from the clip's start, while
 * circles are stored by clamped frame and converted through clock. marks and composedNote turn the
 * circles into Mark values and one text. eventsFrom builds the events from a Ticket by moving
 * record times onto the clip.
 */
#include "KestrelCore/Capture/ClipReviewState.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

#include "KestrelProtocol/Support/SaturatingInteger.hpp"
#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// An event this close after a moment counts as at the moment: times come
// from frames and milliseconds, and the sums pick up rounding.
constexpr double sameMomentSlack = 0.0001;
// A gap this short reads "at" rather than "0.0 s after", and is the least
// step of nextEvent and previousEvent.
constexpr double nearGap = 0.05;
// An event up to 0.6 s before the moment still reads hot.
constexpr double hotSeconds = 0.6;

void sortByTime(std::vector<ClipEvent>& events) {
  std::stable_sort(events.begin(), events.end(), [](const ClipEvent& a, const ClipEvent& b) { return a.t < b.t; });
}

bool isMarkedEvent(const ClipEvent& event) { return event.marker.has_value(); }

// The gap with one decimal, the same in every locale.
std::string oneDecimal(double value) {
  char text[64];
  const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 1).ptr;
  return std::string(text, end);
}

// How a timeline event appears in the review: its kind, whether it counts as an error, and the
// marker label, if any, that puts it among markers().
struct TimelineMapping {
  ClipEvent::Kind kind;
  bool isError;
  std::optional<std::string> marker;
};

// Log lines and requests come from the console and network lists instead.
std::optional<TimelineMapping> mappingOf(Event::Kind kind) {
  switch (kind) {
    case Event::Kind::tap:
      return TimelineMapping{ClipEvent::Kind::tap, false, "tap"};
    case Event::Kind::screen:
      return TimelineMapping{ClipEvent::Kind::screen, false, std::nullopt};
    case Event::Kind::hitch:
      return TimelineMapping{ClipEvent::Kind::hitch, false, "hitch"};
    case Event::Kind::error:
    case Event::Kind::crash:
      return TimelineMapping{ClipEvent::Kind::error, true, "error"};
    case Event::Kind::log:
    case Event::Kind::request:
      return std::nullopt;
    case Event::Kind::scroll:
    case Event::Kind::text:
    case Event::Kind::lifecycle:
    case Event::Kind::warning:
    case Event::Kind::mark:
      break;
  }
  return TimelineMapping{ClipEvent::Kind::other, false, std::nullopt};
}

// The URL's path as a reader wants it, decoded; the path as it stands when
// decoding gives no UTF-8 text, and the whole text when it is no URL.
std::string requestPath(const std::string& url) {
  const auto components = URLComponents::parse(url);
  if (!components) return url;
  std::string decoded = URLComponents::percentDecoded(components->path);
  // Percent-decoding can give bytes that are not UTF-8, such as %FF alone; then the encoded path
  // is kept.
  return UnicodeText::isValidUTF8(decoded) ? decoded : components->path;
}

std::string requestText(const NetworkRequest& request, const std::string& statusText) {
  std::string text = request.method + " " + requestPath(request.url) + " " + statusText;
  // For example "GET /items 200 · 35 ms"; without a duration the text ends at the status.
  if (request.durationMs) text += " \u00B7 " + std::to_string(*request.durationMs) + " ms";
  return text;
}

}  // namespace

ClipReviewState::ClipReviewState(FrameClock clock, std::vector<ClipEvent> events, std::string note,
                                 std::optional<std::string> heard)
    : clock(clock), events(std::move(events)), note(std::move(note)), heard(std::move(heard)) {
  sortByTime(this->events);
}

ClipCircle ClipReviewState::addCircle(std::vector<Point> points, std::int64_t frame) {
  // The frame is clamped first, so the circle's time t, the frame's value over timescale, comes
  // from a frame in range.
  const std::int64_t clamped = clock.clamp(frame);
  ClipCircle circle{nextID_, clamped, static_cast<double>(clock.valueForFrame(clamped)) / clock.timescale(),
                    std::move(points), ""};
  // Ids only grow, so a deleted or undone circle's id is not handed out again.
  ++nextID_;
  circles_.push_back(circle);
  return circle;
}

void ClipReviewState::setNote(std::string text, std::int64_t circleID) {
  const auto circle = std::find_if(circles_.begin(), circles_.end(),
                                   [&](const ClipCircle& candidate) { return candidate.id == circleID; });
  if (circle != circles_.end()) circle->note = std::move(text);
}

void ClipReviewState::deleteCircle(std::int64_t circleID) {
  std::erase_if(circles_, [&](const ClipCircle& circle) { return circle.id == circleID; });
}

std::optional<ClipCircle> ClipReviewState::undo() {
  if (circles_.empty()) return std::nullopt;
  ClipCircle last = std::move(circles_.back());
  circles_.pop_back();
  return last;
}

std::optional<std::int64_t> ClipReviewState::number(std::int64_t circleID) const {
  for (std::size_t i = 0; i < circles_.size(); ++i) {
    // Numbers follow drawing order and are 1-based, so deleting a circle renumbers those drawn
    // after it.
    if (circles_[i].id == circleID) return static_cast<std::int64_t>(i) + 1;
  }
  return std::nullopt;
}

double ClipReviewState::opacity(const ClipCircle& circle, std::int64_t frame, std::int64_t fadeFrames) const {
  if (circle.frame == frame) return 1.0;
  // In double precision: the host's indexes are not bounded, and their
  // difference must not overflow.
  const double distance = std::abs(static_cast<double>(circle.frame) - static_cast<double>(frame));
  // Fades linearly to 0 over fadeFrames frames on each side, starting from half: with fadeFrames
  // 3, a distance of 1 gives 0.375 and a distance of 4 gives 0.
  return 0.5 * std::max(0.0, 1 - distance / (static_cast<double>(fadeFrames) + 1));
}

std::vector<ClipEvent> ClipReviewState::markers() const {
  std::vector<ClipEvent> marked;
  std::copy_if(events.begin(), events.end(), std::back_inserter(marked), isMarkedEvent);
  return marked;
}

std::vector<ClipEvent> ClipReviewState::feed(double upTo, const std::optional<std::set<ClipEvent::Kind>>& kinds) const {
  std::vector<ClipEvent> kept;
  // Walked backwards, so the feed lists the newest event first; with no kinds, every kind is kept.
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (event->t <= upTo + sameMomentSlack && (!kinds || kinds->contains(event->kind))) kept.push_back(*event);
  }
  return kept;
}

std::string ClipReviewState::heat(const ClipEvent& event, double at) const {
  const double ahead = event.t - at;
  // More than the slack ahead is future; from there back to 0.6 s before the moment is hot, and
  // anything older is past.
  if (ahead > sameMomentSlack) return "future";
  return ahead > -hotSeconds ? "hot" : "past";
}

std::optional<ClipEvent> ClipReviewState::nextEvent(double after) const {
  // Steps at least nearGap past the given time, so asking from an event's own time does not return
  // that event again.
  const auto later = [&](const ClipEvent& event) { return event.t > after + nearGap; };
  auto found = std::find_if(events.begin(), events.end(),
                            [&](const ClipEvent& event) { return isMarkedEvent(event) && later(event); });
  if (found == events.end()) found = std::find_if(events.begin(), events.end(), later);
  if (found == events.end()) return std::nullopt;
  return *found;
}

std::optional<ClipEvent> ClipReviewState::previousEvent(double before) const {
  const auto found = std::find_if(events.rbegin(), events.rend(), [&](const ClipEvent& event) {
    // Going back, only marked events count; walking from the end finds the nearest one before the
    // time.
    return isMarkedEvent(event) && event.t < before - nearGap;
  });
  if (found == events.rend()) return std::nullopt;
  return *found;
}

double ClipReviewState::suspiciousMoment() const {
  for (const ClipEvent& event : events) {
    // The first error or hitch in time order; a clip without one points at its end, duration over
    // timescale.
    if (event.isError || event.kind == ClipEvent::Kind::hitch || event.kind == ClipEvent::Kind::error) return event.t;
  }
  return static_cast<double>(clock.duration()) / clock.timescale();
}

std::optional<std::string> ClipReviewState::context(double moment, double window) const {
  // The latest tap or request from window seconds before the moment up to the moment itself, plus
  // the slack.
  const auto cause = std::find_if(events.rbegin(), events.rend(), [&](const ClipEvent& event) {
    return (event.kind == ClipEvent::Kind::tap || event.kind == ClipEvent::Kind::request) &&
           event.t <= moment + sameMomentSlack && event.t >= moment - window;
  });
  if (cause == events.rend()) return std::nullopt;
  const double gap = moment - cause->t;
  // A tap 1.26 s before the moment reads "1.3 s after <tap text>"; under 0.05 s, including times
  // just past the moment, it reads "at <tap text>".
  if (gap < nearGap) return "at " + cause->text;
  return oneDecimal(gap) + " s after " + cause->text;
}

std::vector<Mark> ClipReviewState::marks() const {
  std::vector<Mark> result;
  result.reserve(circles_.size());
  for (const ClipCircle& circle : circles_) {
    // Frame index times frame duration gives clock units, and times 1000 over timescale gives
    // milliseconds; the math is in doubles, and rounding saturates instead of wrapping.
    const double clipMs = static_cast<double>(clock.clamp(circle.frame)) *
                          static_cast<double>(clock.frameDuration()) * 1000 / clock.timescale();
    result.push_back(Mark::make(circle.points, std::nullopt, std::nullopt,
                                circle.note.empty() ? std::nullopt : std::optional<std::string>(circle.note),
                                SaturatingInteger::rounded(clipMs)));
  }
  return result;
}

std::string ClipReviewState::composedNote() const {
  std::vector<std::string> lines;
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(note);
  if (!trimmed.empty()) lines.emplace_back(trimmed);

  std::vector<const ClipCircle*> byTime;
  for (const ClipCircle& circle : circles_) byTime.push_back(&circle);
  // Lines are numbered by time, which can differ from number(), which follows drawing order; the
  // stable sort keeps drawing order for equal times.
  std::stable_sort(byTime.begin(), byTime.end(), [](const ClipCircle* a, const ClipCircle* b) { return a->t < b->t; });
  for (std::size_t i = 0; i < byTime.size(); ++i) {
    const ClipCircle& circle = *byTime[i];
    // A line reads like "1. <time label> (0.4 s after <tap text>): <note>", with the cause looked
    // up over the 2 s before the circle.
    std::string line = std::to_string(i + 1) + ". " + FrameClock::label(circle.t);
    if (const auto cause = context(circle.t, 2)) line += " (" + *cause + ")";
    line += ": " + (circle.note.empty() ? std::string("(no note)") : circle.note);
    lines.push_back(std::move(line));
  }

  std::string composed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) composed += '\n';
    composed += lines[i];
  }
  return composed;
}

std::string ClipReviewState::circlesLabel() const {
  switch (circles_.size()) {
    case 0:
      return "Circle anything that looks wrong. Without a circle, the paused frame is sent.";
    case 1:
      return "1 circle \u00B7 click its number to edit or delete it";
    default:
      return std::to_string(circles_.size()) + " circles \u00B7 click a number to edit or delete it";
  }
}

std::vector<ClipEvent> ClipReviewState::eventsFrom(const Ticket& ticket, std::int64_t clipDurationMs) {
  // Record times are milliseconds before the capture, which ends the clip.
  // In double precision, so that no record time can overflow the sum.
  const double duration = static_cast<double>(clipDurationMs);
  const double lastMoment = duration / 1000 + 0.001;
  std::vector<ClipEvent> events;
  const auto take = [&](std::int64_t t, ClipEvent::Kind kind, std::string text, bool isError,
                        std::optional<std::string> marker) {
    // With a 10000 ms clip, a record at -2500 ms lands at 7.5 s, while one at -12000 ms falls
    // before the clip and is dropped.
    const double clipTime = (static_cast<double>(t) + duration) / 1000;
    if (!(clipTime >= 0 && clipTime <= lastMoment)) return;
    // Ids count taken events from 1 in the order they are taken, before sorting, so they do not
    // follow time.
    events.push_back({static_cast<std::int64_t>(events.size()) + 1, clipTime, kind, std::move(text), isError,
                      std::move(marker)});
  };

  for (const Event& event : ticket.timeline) {
    if (const auto mapping = mappingOf(event.kind)) {
      take(event.t, mapping->kind, event.summary, mapping->isError, mapping->marker);
    }
  }
  for (const NetworkRequest& request : ticket.network) {
    const std::string statusText =
        request.status ? std::to_string(*request.status) : request.error ? *request.error : std::string("?");
    const bool failed = request.failed();
    take(request.t, ClipEvent::Kind::request, requestText(request, statusText), failed,
         failed ? std::optional<std::string>(statusText) : std::nullopt);
  }
  for (const LogLine& line : ticket.console) {
    const bool isError = line.level >= LogLine::Level::error;
    take(line.t, isError ? ClipEvent::Kind::error : ClipEvent::Kind::log,
         line.source ? "[" + *line.source + "] " + line.message : line.message, isError, std::nullopt);
  }
  if (ticket.health) {
    for (const Hitch& hitch : ticket.health->hitches) {
      const double clipTime = (static_cast<double>(hitch.t) + duration) / 1000;
      // A health hitch within 0.05 s of a hitch already listed, from the timeline or an earlier
      // health entry, is taken as the same hitch and skipped.
      const bool listed = std::any_of(events.begin(), events.end(), [&](const ClipEvent& event) {
        return event.kind == ClipEvent::Kind::hitch && std::abs(event.t - clipTime) <= nearGap;
      });
      if (!listed) {
        take(hitch.t, ClipEvent::Kind::hitch, "hitch " + std::to_string(hitch.ms) + " ms on main thread", false,
             "hitch");
      }
    }
  }
  // Events were taken list by list, so they are sorted at the end; the stable sort keeps timeline,
  // then network, console and health entries in that order at equal times.
  sortByTime(events);
  return events;
}

}  // namespace Kestrel
