/*
 * Tests the text helpers shared by transcript readers. jsonLines keeps only the lines that parse
 * as JSON objects. clip shortens the first non-empty line to 60 characters. parseTimestamp reads
 * ISO 8601 and is checked against Date::parseISO8601. ClaudeTranscript::fileNames finds source
 * file names in prose. File names are compared with ICU's regex engine running the same
 * fileNamePattern, on fixed cases and on thousands of seeded random texts.
 */
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <unicode/regex.h>

#include <random>

#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"

namespace Kestrel::TranscriptTextTests {
namespace {

using SessionDiscovery::clip;
using SessionDiscovery::jsonLines;
using SessionDiscovery::parseTimestamp;

TEST(TranscriptText, JSONLinesKeepOnlyObjectLines) {
  // Arrays, numbers, broken JSON, strings, a line nested 600 levels deep and a line with invalid
  // UTF-8 are all dropped. Because a CR LF pair counts as one character, CR LF text is not split
  // at the LF; a lone object with trailing CR LF still parses, since that is white space around
  // it.
  const struct {
    std::string text;
    std::vector<nlohmann::json> objects;
  } cases[] = {
      {"{\"a\":1}\n\n{\"b\":2}\n", {{{"a", 1}}, {{"b", 2}}}},
      {"[1]\n3\n{broken\n{}\n\"s\"\n{\"deep\":" + std::string(600, '[') + std::string(600, ']') + "}",
       {nlohmann::json::object()}},
      // A carriage return before a line feed makes one character: no split.
      {"{\"a\":1}\r\n{\"b\":2}\r\n", {}},
      {"{\"a\":1}\r\n", {{{"a", 1}}}},
      {"\r\n{\"a\":1}\n", {{{"a", 1}}}},
      {"{\"s\":\"\xff\"}\n{\"t\":true}", {{{"t", true}}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(jsonLines(c.text), c.objects) << c.text.substr(0, 40);
}

TEST(TranscriptText, ClipTakesTheFirstLineAndShortensIt) {
  // 61 characters become 57 plus "...", 60 in all. Leading blank lines are skipped, but text made
  // only of line breaks comes back unchanged.
  const std::string sixty(60, 'x'), sixtyOne(61, 'y');
  const struct {
    std::string text;
    std::string clipped;
  } cases[] = {
      {sixty, sixty},
      {sixtyOne, std::string(57, 'y') + "..."},
      {"\n\nsecond line\nthird", "second line"},
      {"", ""},
      {"\n\n", "\n\n"},
      // Characters, not bytes: 61 accented letters made of two code points each.
      {[] {
         // Each "e" plus a combining acute is one character, so 61 of them exceed the limit just
         // as 61 letters do.
         std::string s;
         for (int i = 0; i < 61; ++i) s += "e\u0301";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 57; ++i) s += "e\u0301";
         return s + "...";
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(clip(c.text), c.clipped) << c.text;
}

TEST(TranscriptText, TimestampsOnBothPaths) {
  // The general reader is the reference for the 2024 leap-day case.
  const auto at = [](std::string_view text) { return Date::parseISO8601(text); };
  const struct {
    std::string_view text;
    std::optional<Date> date;
  } cases[] = {
      {"2025-03-01T12:30:05Z", Date::fromMicroseconds(1740832205'000'000)},
      {"2025-03-01T12:30:05.250Z", Date::fromMicroseconds(1740832205'250'000)},
      {"2024-02-29T23:59:59.999Z", at("2024-02-29T23:59:59.999Z")},
      {"2000-02-29T00:00:00Z", Date::fromMicroseconds(951782400'000'000)},
      {"1970-01-01T00:00:00Z", Date::fromMicroseconds(0)},
      {"2025-03-01T12:30:05.5Z", Date::fromMicroseconds(1740832205'500'000)},
      {"2025-03-01T14:30:05+02:00", Date::fromMicroseconds(1740832205'000'000)},
      {"1969-12-31T23:59:59Z", Date::fromMicroseconds(-1'000'000)},  // left to the general reader
      {"2025-02-29T10:00:00Z", std::nullopt},
      {"1900-02-29T10:00:00Z", std::nullopt},
      {"2025-04-31T10:00:00Z", std::nullopt},
      {"2025-13-01T10:00:00Z", std::nullopt},
      {"2025-03-01T24:00:00Z", std::nullopt},
      {"2025-03-01T12:60:00Z", std::nullopt},
      {"2025-03-01T12:30:05.25xZ", std::nullopt},
      {"2025-03-01 12:30:05Z", std::nullopt},
      {"yesterday at noon", std::nullopt},
      {"", std::nullopt},
  };
  // 1740832205 seconds is 2025-03-01T12:30:05Z. The +02:00 offset is subtracted to give the same
  // instant, and ".5" reads as 500,000 microseconds. February 29 is refused in 2025 and 1900,
  // since 1900 is a century not divisible by 400, and kept in 2000. April 31, month 13, hour 24
  // and minute 60 are all refused.
  for (const auto& c : cases) EXPECT_EQ(parseTimestamp(c.text), c.date) << c.text;
  // Both paths agree wherever the quick one applies.
  for (const std::string_view text : {"2031-12-31T23:59:59Z", "1999-07-04T01:02:03.004Z", "2100-02-28T12:00:00.000Z"}) {
    // Every input here is in the quick form, so any drift between the two readers shows up.
    EXPECT_EQ(parseTimestamp(text), Date::parseISO8601(text)) << text;
  }
}

// The pattern run as it stands, left to right without overlaps.
std::vector<std::string> namesByPlainPattern(std::string_view text) {
  // Runs fileNamePattern through ICU as a reference matcher over the UTF-8 text. find returns
  // successive non-overlapping matches, left to right.
  UErrorCode status = U_ZERO_ERROR;
  const auto pattern = icu::UnicodeString::fromUTF8(
      icu::StringPiece(ClaudeTranscript::fileNamePattern.data(), static_cast<std::int32_t>(ClaudeTranscript::fileNamePattern.size())));
  icu::RegexMatcher matcher(pattern, 0, status);
  UText utext = UTEXT_INITIALIZER;
  // A UTF-8 UText uses byte offsets as native indexes, so start64 and end64 can slice the
  // string_view directly.
  utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
  matcher.reset(&utext);
  std::vector<std::string> names;
  while (matcher.find(status) && U_SUCCESS(status)) {
    const auto begin = static_cast<std::size_t>(matcher.start64(status));
    names.emplace_back(text.substr(begin, static_cast<std::size_t>(matcher.end64(status)) - begin));
  }
  // find returns false on error as well as at the end, so the status is checked once after the
  // loop.
  EXPECT_TRUE(U_SUCCESS(status));
  utext_close(&utext);
  return names;
}

TEST(TranscriptText, FileNamesMentionedInText) {
  using Names = std::vector<std::string>;
  const struct {
    std::string_view text;
    Names names;
  } cases[] = {
      {"Edited Sources/App/Model.swift and bar_baz.tsx, then App.js.", {"Model.swift", "bar_baz.tsx", "App.js"}},
      {"README.md logo.png Main.Swift", {}},
      {"a.m b.mm c.h d.ts e.jsx f.kt g.java h.xml i.dart j.storyboard k.xib", {"a.m", "b.mm", "c.h", "d.ts", "e.jsx", "f.kt", "g.java", "h.xml", "i.dart", "j.storyboard", "k.xib"}},
      {"App.js and App.js", {"App.js", "App.js"}},
      {"a.js-b.ts", {"a.js", "-b.ts"}},
      {"x.swiftx.js", {"swiftx.js"}},
      {"-foo.js +bar.ts", {"foo.js", "bar.ts"}},
      {"é-x.js", {"-x.js"}},
      {"xé.js a.jsé a.js\u0301 a.js\u200b b.js", {"b.js"}},
      {"\\nApp.swift", {"nApp.swift"}},
      {"foo.jsx.ts", {"foo.jsx"}},
  };
  for (const auto& c : cases) {
    // fileNames may work differently from the regex, but it must give exactly the pattern's
    // non-overlapping matches.
    EXPECT_EQ(ClaudeTranscript::fileNames(c.text), c.names) << c.text;
    EXPECT_EQ(namesByPlainPattern(c.text), c.names) << c.text;
  }
}

TEST(TranscriptText, FileNamesAgreeWithThePlainPattern) {
  // Texts drawn from the characters that decide matches: name characters,
  // full stops, extension letters, word and non-word neighbours, marks and
  // format characters.
  const std::vector<std::string> pieces = {"a", "Z", "9", "_", "+", "-", ".", " ", "/", "js", "jsx", "ts", "m",
                                           "mm", "swift", "h", "x", "é", "\u0301", "\u200b", "\u00a0", "\n", "\\n", ".js"};
  // The fixed seed produces the same texts on every run, so a failure can be reproduced.
  std::mt19937 random(20261216);
  // Each random text joins 1 to 40 pieces.
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), length(1, 40);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    for (std::size_t n = length(random); n > 0; --n) text += pieces[pick(random)];
    // ASSERT stops at the first disagreement and prints the text that caused it.
    ASSERT_EQ(ClaudeTranscript::fileNames(text), namesByPlainPattern(text)) << text;
  }
  std::string longRun;
  // Runs of 2000 "a-" pairs, with and without an extension, check agreement on inputs far longer
  // than the random ones.
  for (int i = 0; i < 2000; ++i) longRun += "a-";
  for (const std::string& text : {longRun, longRun + ".js", longRun + ".jsé", "+" + longRun + ".ts x", longRun + "." + longRun + ".m"}) {
    // Only the last 10 bytes are printed, because the texts run to thousands of bytes.
    EXPECT_EQ(ClaudeTranscript::fileNames(text), namesByPlainPattern(text)) << text.substr(text.size() - 10);
  }
}

}  // namespace
}  // namespace Kestrel::TranscriptTextTests
