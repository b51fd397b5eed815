// The app's log, read in the "threadtime" layout of the phone's log tool.

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

#include "KestrelCore/Snapshots/AdbText.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshotPatterns.hpp"
#include "KestrelCore/Snapshots/PatternCharacters.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(AndroidSnapshot::LogcatEntry, KESTREL_FIELD(month), KESTREL_FIELD(day), KESTREL_FIELD(hour),
                      KESTREL_FIELD(minute), KESTREL_FIELD(second), KESTREL_FIELD(millis), KESTREL_FIELD(year),
                      KESTREL_FIELD(pid), KESTREL_FIELD(tid), KESTREL_FIELD(priority), KESTREL_FIELD(tag),
                      KESTREL_FIELD(message))

namespace AndroidSnapshot {
namespace {

// The capture groups of the line pattern; the year alone may take no part.
struct LogcatGroups {
  std::optional<std::string_view> year;
  std::array<std::string_view, 8> numbers;  // month, day, hour, minute, second, millis, pid, tid
  std::string_view priority;
  std::string_view tag;
  std::string_view message;
};

// Reads the line pattern by hand, in one pass. Its tokens meet at characters
// that belong to one side only, so nothing before the tag ever backtracks; for
// the tag and message see readTagAndMessage.
class LogcatLineScanner {
 public:
  explicit LogcatLineScanner(std::string_view line) : line_(line) {}

  std::optional<LogcatGroups> read() {
    LogcatGroups groups;
    // A year is four digits and a dash; without one the third character
    // must be a dash, which a digit is not, so the choice is never undone.
    const std::size_t start = at_;
    std::string_view year;
    if (digits(4, year) && literal('-')) {
      groups.year = year;
    } else {
      at_ = start;
    }
    auto& n = groups.numbers;
    if (!(digits(2, n[0]) && literal('-') && digits(2, n[1]) && spaces() && digits(2, n[2]) && literal(':') &&
          digits(2, n[3]) && literal(':') && digits(2, n[4]) && literal('.') && digits(3, n[5]) && spaces() &&
          digitRun(n[6]) && spaces() && digitRun(n[7]) && spaces())) {
      return std::nullopt;
    }
    if (at_ >= line_.size() || std::string_view("VDIWEFAS").find(line_[at_]) == std::string_view::npos) {
      return std::nullopt;
    }
    groups.priority = line_.substr(at_++, 1);
    if (!spaces()) return std::nullopt;
    if (!readTagAndMessage(groups)) return std::nullopt;
    return groups;
  }

 private:
  char32_t peek(std::size_t& next) const {
    next = at_;
    return UnicodeText::nextCodePoint(line_, next);
  }

  bool literal(char c) {
    if (at_ >= line_.size() || line_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool digits(std::size_t count, std::string_view& group) {
    const std::size_t start = at_;
    for (std::size_t i = 0; i < count; ++i) {
      std::size_t next = 0;
      if (at_ >= line_.size() || !PatternCharacters::isDigit(peek(next))) return false;
      at_ = next;
    }
    group = line_.substr(start, at_ - start);
    return true;
  }

  bool digitRun(std::string_view& group) {
    const std::size_t start = at_;
    std::size_t next = 0;
    while (at_ < line_.size() && PatternCharacters::isDigit(peek(next))) at_ = next;
    group = line_.substr(start, at_ - start);
    return at_ > start;
  }

  // One or more white space characters, all of them.
  bool spaces() {
    const std::size_t start = at_;
    at_ = spaceRunEnd(at_);
    return at_ > start;
  }

  std::size_t spaceRunEnd(std::size_t from) const {
    while (from < line_.size()) {
      std::size_t next = from;
      if (!PatternCharacters::isSpace(UnicodeText::nextCodePoint(line_, next))) break;
      from = next;
    }
    return from;
  }

  // "(.*?)\s*:\s?(.*)$" from the tag's first character, which the blanks
  // before it leave as late as it can be (an earlier start only adds blanks
  // to try). The tag grows one character at a time, never over a line
  // terminator; at each length the blanks after it and a colon must follow,
  // then the message: "(.*)$" holds from a place exactly when no line
  // terminator lies after it but for one at the very end. Lengths that end
  // inside one run of blanks all meet the same colon, so each run is looked
  // at once and the whole reading stays linear.
  bool readTagAndMessage(LogcatGroups& groups) {
    const std::size_t tagStart = at_;
    std::size_t finalTerminator = std::string_view::npos;
    std::size_t lastInnerTerminator = std::string_view::npos;
    for (std::size_t i = tagStart; i < line_.size();) {
      const std::size_t here = i;
      if (PatternCharacters::isLineTerminator(UnicodeText::nextCodePoint(line_, i))) {
        (i == line_.size() ? finalTerminator : lastInnerTerminator) = here;
      }
    }
    const auto messageFrom = [&](std::size_t from) -> bool {
      if (lastInnerTerminator != std::string_view::npos && from <= lastInnerTerminator) return false;
      const std::size_t end = finalTerminator != std::string_view::npos && from <= finalTerminator ? finalTerminator
                                                                                                   : line_.size();
      groups.message = line_.substr(from, end - from);
      return true;
    };
    bool looked = false;
    std::size_t lookedTo = 0;
    for (std::size_t k = tagStart;;) {
      if (!looked || k > lookedTo) {
        const std::size_t colon = spaceRunEnd(k);
        looked = true;
        lookedTo = colon;
        if (colon < line_.size() && line_[colon] == ':') {
          groups.tag = line_.substr(tagStart, k - tagStart);
          std::size_t afterBlank = colon + 1;
          const bool blank =
              afterBlank < line_.size() && PatternCharacters::isSpace(UnicodeText::nextCodePoint(line_, afterBlank));
          if ((blank && messageFrom(afterBlank)) || messageFrom(colon + 1)) return true;
        }
      }
      if (k >= line_.size()) return false;
      std::size_t next = k;
      if (PatternCharacters::isLineTerminator(UnicodeText::nextCodePoint(line_, next))) return false;
      k = next;
    }
  }

  std::string_view line_;
  std::size_t at_ = 0;
};

std::optional<LogcatGroups> matchLogcatLine(std::string_view line) {
  UTF8PatternSearch search(snapshotMatcher(SnapshotPattern::logcatLine), line);
  if (!search.next()) return std::nullopt;
  LogcatGroups groups;
  groups.year = search.group(1);
  for (std::size_t i = 0; i < groups.numbers.size(); ++i) {
    groups.numbers[i] = search.group(static_cast<std::int32_t>(i + 2)).value_or(std::string_view());
  }
  groups.priority = search.group(10).value_or("I");
  groups.tag = search.group(11).value_or(std::string_view());
  groups.message = search.group(12).value_or(std::string_view());
  return groups;
}

// A whole decimal number in ASCII digits; digits of other scripts match the
// pattern but are not numbers.
std::optional<std::int64_t> decimal(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

LogcatEntry entryOf(const LogcatGroups& groups) {
  LogcatEntry entry;
  std::int64_t* const fields[] = {&entry.month,  &entry.day, &entry.hour, &entry.minute,
                                  &entry.second, &entry.millis, &entry.pid, &entry.tid};
  for (std::size_t i = 0; i < groups.numbers.size(); ++i) *fields[i] = decimal(groups.numbers[i]).value_or(0);
  if (groups.year) entry.year = decimal(*groups.year);
  entry.priority = groups.priority.empty() ? std::string("I") : std::string(groups.priority);
  entry.tag = std::string(groups.tag);
  entry.message = std::string(groups.message);
  return entry;
}

bool continues(const LogcatEntry& entry, const LogcatEntry& previous) {
  return entry.tid == previous.tid && entry.pid == previous.pid && entry.priority == previous.priority &&
         entry.tag == previous.tag && entry.hour == previous.hour && entry.minute == previous.minute &&
         entry.second == previous.second && entry.millis == previous.millis && entry.day == previous.day;
}

std::int64_t floorMillis(Date moment) {
  const std::int64_t us = moment.microsecondsSince1970;
  return us / 1000 - (us % 1000 < 0 ? 1 : 0);
}

// The Gregorian calendar of one zone, built once per call in the root
// locale, so that nothing of it depends on the process's locale. Not
// lenient: the fields of a line that name no real moment (a 31st of April, a
// time the clocks skipped) give no date.
class LogcatCalendar {
 public:
  explicit LogcatCalendar(std::string_view zone)
      : calendar_(icu::TimeZone::createTimeZone(
                      icu::UnicodeString::fromUTF8(icu::StringPiece(zone.data(), static_cast<std::int32_t>(zone.size())))),
                  icu::Locale::getRoot(), status_) {
    calendar_.setLenient(false);
  }

  bool usable() const { return U_SUCCESS(status_); }

  void setMoment(Date moment) {
    UErrorCode status = U_ZERO_ERROR;
    calendar_.setTime(static_cast<UDate>(floorMillis(moment)), status);
  }

  std::int32_t field(UCalendarDateFields which) {
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t value = calendar_.get(which, status);
    return U_SUCCESS(status) ? value : 0;
  }

  // Milliseconds since 1970.
  std::optional<std::int64_t> date(std::int64_t year, const LogcatEntry& e) {
    const auto fits = [](std::int64_t v) { return v >= 0 && v <= std::numeric_limits<std::int32_t>::max(); };
    if (!fits(e.month) || !fits(e.day) || !fits(e.hour) || !fits(e.minute) || !fits(e.second) || !fits(e.millis) ||
        year < std::numeric_limits<std::int32_t>::min() || year > std::numeric_limits<std::int32_t>::max()) {
      return std::nullopt;
    }
    calendar_.clear();
    calendar_.set(UCAL_EXTENDED_YEAR, static_cast<std::int32_t>(year));
    calendar_.set(UCAL_MONTH, static_cast<std::int32_t>(e.month) - 1);
    calendar_.set(UCAL_DATE, static_cast<std::int32_t>(e.day));
    calendar_.set(UCAL_HOUR_OF_DAY, static_cast<std::int32_t>(e.hour));
    calendar_.set(UCAL_MINUTE, static_cast<std::int32_t>(e.minute));
    calendar_.set(UCAL_SECOND, static_cast<std::int32_t>(e.second));
    calendar_.set(UCAL_MILLISECOND, static_cast<std::int32_t>(e.millis));
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar_.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return static_cast<std::int64_t>(millis);
  }

 private:
  UErrorCode status_ = U_ZERO_ERROR;
  icu::GregorianCalendar calendar_;
};

// Microseconds from `from` to `to` milliseconds, exactly.
__int128 microsecondsBetween(Date from, std::int64_t toMillis) {
  return static_cast<__int128>(toMillis) * 1000 - from.microsecondsSince1970;
}

// Milliseconds, halves away from zero, within the range of the result.
std::int64_t roundedMillis(__int128 microseconds) {
  const __int128 magnitude = (microseconds < 0 ? -microseconds : microseconds) + 500;
  const __int128 millis = (microseconds < 0 ? -1 : 1) * (magnitude / 1000);
  const __int128 low = std::numeric_limits<std::int64_t>::min();
  const __int128 high = std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(millis < low ? low : millis > high ? high : millis);
}

}  // namespace

LogLine::Level level(std::string_view priority) {
  if (priority == "V" || priority == "D") return LogLine::Level::debug;
  if (priority == "W") return LogLine::Level::warning;
  if (priority == "E") return LogLine::Level::error;
  if (priority == "F" || priority == "A") return LogLine::Level::fault;
  return LogLine::Level::info;
}

std::optional<LogcatEntry> parseLogcatLine(std::string_view line, PatternSearch search) {
  const std::optional<LogcatGroups> groups =
      search == PatternSearch::engine ? matchLogcatLine(line) : LogcatLineScanner(line).read();
  if (!groups) return std::nullopt;
  return entryOf(*groups);
}

std::vector<LogLine> parseLogcat(std::string_view text, Date captureAt, std::string_view timeZone,
                                 std::optional<std::int64_t> pid, std::size_t limit) {
  LogcatCalendar calendar(timeZone);
  if (!calendar.usable()) return {};
  calendar.setMoment(captureAt);
  const std::int64_t currentYear = calendar.field(UCAL_EXTENDED_YEAR);
  constexpr __int128 dayMicroseconds = 86'400'000'000;

  std::vector<LogLine> lines;
  std::optional<LogcatEntry> previous;
  for (std::string_view raw : AdbText::lines(text)) {
    std::optional<LogcatEntry> entry = parseLogcatLine(raw);
    if (!entry) continue;
    if (pid && entry->pid != *pid) continue;
    if (previous && !lines.empty() && continues(*entry, *previous)) {
      lines.back().message.append("\n").append(entry->message);
      continue;
    }
    std::optional<std::int64_t> date = calendar.date(entry->year.value_or(currentYear), *entry);
    if (!date) continue;
    // A line of 31 December read on 1 January belongs to the year before.
    if (!entry->year && microsecondsBetween(captureAt, *date) > dayMicroseconds) {
      if (const std::optional<std::int64_t> earlier = calendar.date(currentYear - 1, *entry)) date = earlier;
    }
    LogLine line;
    line.t = roundedMillis(microsecondsBetween(captureAt, *date));
    line.level = level(entry->priority);
    if (!entry->tag.empty()) line.source = entry->tag;
    line.message = std::move(entry->message);
    lines.push_back(std::move(line));
    previous = std::move(entry);
  }
  if (lines.size() > limit) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(limit));
  return lines;
}

std::string logcatTimestamp(Date moment, std::string_view timeZone) {
  LogcatCalendar calendar(timeZone);
  calendar.setMoment(moment);
  char text[64];
  std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", calendar.field(UCAL_MONTH) + 1,
                calendar.field(UCAL_DATE), calendar.field(UCAL_HOUR_OF_DAY), calendar.field(UCAL_MINUTE),
                calendar.field(UCAL_SECOND), calendar.field(UCAL_MILLISECOND));
  return text;
}

}  // namespace AndroidSnapshot
}  // namespace Kestrel
