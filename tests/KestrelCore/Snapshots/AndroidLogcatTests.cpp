/*
 * Tests the logcat side of AndroidSnapshot. parseLogcatLine splits one line into date parts, pid,
 * tid, priority, tag and message, and level maps priorities to log levels. parseLogcat dates each
 * kept line in milliseconds relative to the capture in a given time zone, filters by pid, joins
 * multi-line traces and keeps only the newest lines. logcatTimestamp formats a start time the way
 * logcat prints one. Single-line cases run through both the default scanner and the PatternSearch
 * engine, and a random test holds the two equal on pieced-together lines.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

namespace Kestrel::AndroidLogcatTests {
namespace {

using AndroidSnapshot::LogcatEntry;

// Central European time: +1, +2 from the last Sunday of March to the last
// Sunday of October.
constexpr std::string_view berlin = "Europe/Berlin";

// Parses a fixed ISO 8601 test time; value() throws if the text does not parse, which fails the
// test.
Date at(std::string_view iso) { return Date::parseISO8601(iso).value(); }

// Builds the expected entry with fields in the order LogcatEntry declares them; year stays empty
// when the line carries none.
LogcatEntry entry(std::int64_t month, std::int64_t day, std::int64_t hour, std::int64_t minute, std::int64_t second,
                  std::int64_t millis, std::optional<std::int64_t> year, std::int64_t pid, std::int64_t tid,
                  std::string priority, std::string tag, std::string message) {
  return LogcatEntry{month, day, hour, minute, second, millis, year, pid, tid, std::move(priority), std::move(tag),
                     std::move(message)};
}

// Keeps only the messages, so tests can check which lines survived without spelling out times.
std::vector<std::string> messages(const std::vector<LogLine>& lines) {
  std::vector<std::string> texts;
  for (const LogLine& line : lines) texts.push_back(line.message);
  return texts;
}

TEST(AndroidLogcat, ReadsLines) {
  struct Case {
    std::string line;
    std::optional<LogcatEntry> expected;
  };
  // Lines read MM-DD HH:MM:SS.mmm pid tid priority tag: message, with an optional year in front
  // and exactly three millisecond digits. The tag ends at the first colon and is trimmed on both
  // sides, and it may be empty. One blank after the colon is dropped from the message. A leading
  // blank, an unknown priority, a missing colon or a line break inside the message rejects the
  // line.
  const std::vector<Case> cases = {
      {"03-07 14:05:09.042  4242  4260 E AndroidRuntime: FATAL EXCEPTION: main",
       entry(3, 7, 14, 5, 9, 42, std::nullopt, 4242, 4260, "E", "AndroidRuntime", "FATAL EXCEPTION: main")},
      {"2024-03-07 14:05:09.042  4242  4260 W Tag: m", entry(3, 7, 14, 5, 9, 42, 2024, 4242, 4260, "W", "Tag", "m")},
      {"03-07 14:05:09.042 1 2 I : no tag", entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "I", "", "no tag")},
      {"03-07 14:05:09.042 1 2 D  My Tag   :  two blanks", entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "D", "My Tag", " two blanks")},
      {"03-07 14:05:09.042 1 2 S a:b:c", entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "S", "a", "b:c")},
      {"03-07 14:05:09.042 1 2 A T:", entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "A", "T", "")},
      // Blanks before the colon may hold a carriage return; the message ends
      // before a line break at its very end.
      {"03-07 14:05:09.042 1 2 I Tag\r: m", entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "I", "Tag", "m")},
      {"03-07 14:05:09.042 1 2 I T: ab\u2028", entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "I", "T", "ab")},
      // Digits of other scripts match but are no numbers; nor is a pid past
      // 64 bits.
      {"\u0660\u0663-07 14:05:09.042 99999999999999999999 2 I T: m",
       entry(0, 7, 14, 5, 9, 42, std::nullopt, 0, 2, "I", "T", "m")},
      {"\u0662\u0660\u0662\u0664-03-07 14:05:09.042 1 2 I T: m",
       entry(3, 7, 14, 5, 9, 42, std::nullopt, 1, 2, "I", "T", "m")},
      {"--------- beginning of main", std::nullopt},
      {"", std::nullopt},
      {"03-07 14:05:09.04 1 2 E T: m", std::nullopt},
      {"03-07 14:05:09.042 1 2 X T: m", std::nullopt},
      {"03-07 14:05:09.042 1 2 E no colon", std::nullopt},
      {"03-07 14:05:09.042 1 2 E T: a\u2028b", std::nullopt},
      {"03-07 14:05:09.042 1 2 E T: a\rb", std::nullopt},
      {" 03-07 14:05:09.042 1 2 E T: m", std::nullopt},
  };
  // Both scanners must match every expected entry. Other-script digits give a month of 0 and the
  // overflowing pid gives 0, but a year of such digits is left out rather than read as 0.
  for (const Case& c : cases) {
    EXPECT_EQ(AndroidSnapshot::parseLogcatLine(c.line), c.expected) << c.line;
    EXPECT_EQ(AndroidSnapshot::parseLogcatLine(c.line, PatternSearch::engine), c.expected) << c.line;
  }
}

TEST(AndroidLogcat, GivesEachPriorityItsLevel) {
  using Level = LogLine::Level;
  const std::vector<std::pair<std::string, Level>> cases = {
      {"V", Level::debug}, {"D", Level::debug}, {"I", Level::info},  {"W", Level::warning},
      {"E", Level::error}, {"F", Level::fault}, {"A", Level::fault}, {"S", Level::info}};
  for (const auto& [priority, level] : cases) EXPECT_EQ(AndroidSnapshot::level(priority), level) << priority;
}

TEST(AndroidLogcat, JoinsStackTracesAndDatesLinesInThePhonesZone) {
  // Noon in summer time, +2.
  const Date capture = at("2024-07-14T12:00:00+02:00");
  // The capture is noon at +2, so the lines at 11:59:58.500 Berlin summer time land at -1500 ms;
  // the crash header is not a log line.
  const std::string log =
      "--------- beginning of crash\r\n"
      "07-14 11:59:58.500  4242  4242 E AndroidRuntime: FATAL EXCEPTION: main\r\n"
      "07-14 11:59:58.500  4242  4242 E AndroidRuntime: java.lang.IllegalStateException: boom\r\n"
      "07-14 11:59:58.700  1000  1000 I ActivityManager: Process com.example.shop has died\r\n"
      "07-14 11:59:58.500  4242  4242 E AndroidRuntime: \tat com.example.shop.Main.onCreate(Main.kt:12)\r\n"
      "07-14 11:59:58.500  4242  4250 E AndroidRuntime: from another thread\r\n"
      "07-14 11:59:59.000  4242  4242 I : untagged\r\n";
  // With pid 4242, the ActivityManager line is dropped before joining, so the tab-led frame still
  // joins the trace. The three AndroidRuntime lines share time, pid, thread, priority and tag, and
  // they merge with line breaks. The line from thread 4250 stays apart.
  const std::vector<LogLine> lines = AndroidSnapshot::parseLogcat(log, capture, berlin, 4242, 2000);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], (LogLine{-1500, LogLine::Level::error, "AndroidRuntime",
                                "FATAL EXCEPTION: main\njava.lang.IllegalStateException: boom\n"
                                "\tat com.example.shop.Main.onCreate(Main.kt:12)"}));
  EXPECT_EQ(lines[1], (LogLine{-1500, LogLine::Level::error, "AndroidRuntime", "from another thread"}));
  // An empty tag comes back as no tag at all.
  EXPECT_EQ(lines[2], (LogLine{-1000, LogLine::Level::info, std::nullopt, "untagged"}));

  // Without a pid, the other process's line splits the trace.
  EXPECT_EQ(AndroidSnapshot::parseLogcat(log, capture, berlin, std::nullopt, 2000).size(), 5u);
}

TEST(AndroidLogcat, DatesAcrossTheClockChangeAndSkipsImpossibleDates) {
  // 31 March 2024: 02:00 +1 became 03:00 +2.
  const Date capture = at("2024-03-31T03:30:00+02:00");
  // The capture is 01:30 UTC. A wall-clock time the zone skipped, a day or month that does not
  // exist, or hour 24 drops the line instead of shifting it.
  const std::string log =
      "03-31 01:59:59.000 1 1 I T: before\n"
      "03-31 02:30:00.000 1 1 I T: in the skipped hour\n"
      "02-30 10:00:00.000 1 1 I T: no such day\n"
      "13-01 10:00:00.000 1 1 I T: no such month\n"
      "03-31 24:00:00.000 1 1 I T: no such hour\n"
      "03-31 03:29:59.999 1 1 I T: after\n"
      "2024-03-31 03:30:00.000 1 1 I T: at\n";
  const std::vector<LogLine> lines = AndroidSnapshot::parseLogcat(log, capture, berlin, std::nullopt, 2000);
  ASSERT_EQ(messages(lines), (std::vector<std::string>{"before", "after", "at"}));
  // 01:59:59 at +1 is 00:59:59 UTC, 30 minutes and 1 second before the capture.
  EXPECT_EQ(lines[0].t, -(30 * 60 + 1) * 1000);
  // 03:29:59.999 at +2 is one millisecond before the capture.
  EXPECT_EQ(lines[1].t, -1);
  // A line with its own year at the capture's exact time gives 0.
  EXPECT_EQ(lines[2].t, 0);
}

TEST(AndroidLogcat, RollsBackTheYearOnlyForLinesWithoutOne) {
  // Five seconds into 2025, a yearless line dated 31 December is placed in 2024, landing 5.1 s
  // before the capture.
  const Date capture = at("2025-01-01T00:00:05+01:00");
  const std::vector<LogLine> lines = AndroidSnapshot::parseLogcat(
      "12-31 23:59:59.900 1 1 I T: old year\n2025-12-31 23:59:59.900 1 2 I T: dated\n", capture, berlin,
      std::nullopt, 2000);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].t, -5100);
  // The line that names 2025 keeps that year even though it sits almost a year after the capture:
  // 364 days plus 23:59:54.900.
  EXPECT_EQ(lines[1].t, 364LL * 86'400'000 + 86'394'900);
}

TEST(AndroidLogcat, RoundsToTheMillisecondAwayFromZero) {
  const std::string line = "07-14 12:00:00.000 1 1 I T: m\n";
  // Capture times finer than a millisecond come from the clock, not from text.
  const std::int64_t noon = at("2024-07-14T12:00:00+02:00").microsecondsSince1970;
  // The line sits at exactly noon. A capture 500 µs later gives -0.5 ms, rounding to -1, and 500
  // µs earlier gives +0.5, rounding to 1. A capture 400 µs later gives -0.4, rounding to 0.
  for (const auto& [offset, t] : std::vector<std::pair<std::int64_t, std::int64_t>>{{500, -1}, {-500, 1}, {400, 0}}) {
    const std::vector<LogLine> lines =
        AndroidSnapshot::parseLogcat(line, Date::fromMicroseconds(noon + offset), berlin, std::nullopt, 10);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].t, t) << offset;
  }
}

TEST(AndroidLogcat, KeepsTheLastLines) {
  std::string log;
  // Line i is stamped 11:mm:ss with i % 10 milliseconds, ten lines per second, so times rise with
  // i and all of them precede the capture.
  for (int i = 0; i < 2500; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "07-14 11:%02d:%02d.%03d 1 1 I T: line %d\n", i / 600, i / 10 % 60, i % 10, i);
    log += line;
  }
  const Date capture = at("2024-07-14T12:00:00+02:00");
  const std::vector<LogLine> kept = AndroidSnapshot::parseLogcat(log, capture, berlin, std::nullopt, 2000);
  // A limit of 2000 keeps the newest lines, 500 to 2499, and a limit of 0 keeps none.
  ASSERT_EQ(kept.size(), 2000u);
  EXPECT_EQ(kept.front().message, "line 500");
  EXPECT_EQ(kept.back().message, "line 2499");
  EXPECT_TRUE(AndroidSnapshot::parseLogcat(log, capture, berlin, std::nullopt, 0).empty());
}

TEST(AndroidLogcat, FormatsTheStartTimeInThePhonesZone) {
  // Digits below the millisecond are cut, not rounded: .0427 gives .042 and .9999 gives .999, so
  // 23:59:59.9999 does not roll into the next day.
  EXPECT_EQ(AndroidSnapshot::logcatTimestamp(at("2024-03-07T14:05:09.0427+01:00"), berlin), "03-07 14:05:09.042");
  EXPECT_EQ(AndroidSnapshot::logcatTimestamp(at("2024-07-14T23:59:59.9999+02:00"), berlin), "07-14 23:59:59.999");
  // 23:00 UTC is 19:00 in New York at its summer offset of -4.
  EXPECT_EQ(AndroidSnapshot::logcatTimestamp(at("2024-07-14T23:00:00Z"), "America/New_York"), "07-14 19:00:00.000");
}

// The scanner against the pattern it stands for, on lines pieced together
// from the characters that decide where the tag and message end.
TEST(AndroidLogcat, ScannerFindsWhatThePatternFinds) {
  // Pieces that can end a tag or message, count as blanks or break the line; they are appended in
  // random order and number after a valid head.
  static constexpr std::array<std::string_view, 14> tails = {
      " ", ":", "\t", "\r", "\u2028", "\u0085", "\u00A0", "T", "\xCC\x81", "\xFF", "\v", "\f", ": ", "x"};
  std::mt19937 random(113);
  std::uniform_int_distribution<std::size_t> count(0, 12);
  std::uniform_int_distribution<std::size_t> pick(0, tails.size() - 1);
  // The heads cover a plain line, a dated line split by tabs and a carriage return right after the
  // priority.
  const std::array<std::string_view, 4> heads = {"03-07 14:05:09.042 1 2 I", "2024-03-07 14:05:09.042\t1\t2\tE",
                                                 "03-07 14:05:09.042 1 2 E\r", "03-07 14:05:09.042 1 2 E"};
  // Seed 113 repeats the same 5000 lines on each run, each made of the next head in turn and 0 to
  // 12 random tails.
  for (int i = 0; i < 5000; ++i) {
    std::string line(heads[i % heads.size()]);
    for (std::size_t n = count(random); n > 0; --n) line += tails[pick(random)];
    ASSERT_EQ(AndroidSnapshot::parseLogcatLine(line), AndroidSnapshot::parseLogcatLine(line, PatternSearch::engine))
        << line;
  }
}

}  // namespace
}  // namespace Kestrel::AndroidLogcatTests
