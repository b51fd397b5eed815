/*
 * Checks JSONWriter, a streaming writer driven by begin, key, value and end calls, whose text is
 * taken with take. Compact and pretty output must match exactly, and output is read back through
 * JSONValue and the KestrelJSON decoder. Numbers must return bit for bit. Strings escape only
 * quotes, backslashes, control bytes and, when asked, slashes. Invalid UTF-8 becomes U+FFFD.
 * Non-finite numbers and dates outside four-digit years throw EncodingError, leave the text
 * untouched, and let writing go on. Also checks how coding errors build their paths, and that the
 * reader rejects malformed or over-deep documents as dataCorrupted.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Internal/JSONValue.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::JSONWriterTests {
namespace {

// U+FFFD, the replacement character, as its UTF-8 bytes.
const std::string replacement = "\xEF\xBF\xBD";

// One document touching every kind of value and both empty containers.
std::string writeSample(JSONWriterOptions options) {
  JSONWriter w(options);
  w.beginObject();
  w.key("text");
  w.string("a/b");
  w.key("ints");
  w.beginArray();
  w.integer(0);
  w.integer(-42);
  // Both integer extremes: int64 min through integer and uint64 max through unsignedInteger.
  w.integer(std::numeric_limits<std::int64_t>::min());
  w.unsignedInteger(std::numeric_limits<std::uint64_t>::max());
  w.endArray();
  w.key("numbers");
  w.beginArray();
  // 0.1 needs shortest round-trip digits, 1.0 is written with no fraction, -0.0 keeps its sign,
  // and 5e-324 is the smallest subnormal double.
  w.number(0.1);
  w.number(1.0);
  w.number(-0.0);
  w.number(1e300);
  w.number(5e-324);
  w.number(-2.5);
  w.endArray();
  w.key("flags");
  w.beginObject();
  w.key("no");
  w.boolean(false);
  w.key("yes");
  w.boolean(true);
  w.key("nothing");
  w.null();
  w.endObject();
  w.key("when");
  // The date is written only to the millisecond, as .089Z, and the trailing 456 microseconds are
  // dropped.
  w.date(Date::fromMicroseconds(1741064767089456));
  w.key("empty");
  // Empty containers at several depths check that pretty output keeps {} and [] on one line.
  w.beginArray();
  w.beginObject();
  w.endObject();
  w.beginArray();
  w.endArray();
  w.beginArray();
  w.beginObject();
  w.key("deep");
  w.beginArray();
  w.endArray();
  w.endObject();
  w.endArray();
  w.endArray();
  w.key("none");
  w.beginObject();
  w.endObject();
  w.endObject();
  // take hands over the text and leaves the writer empty for a new document.
  return w.take();
}

// Writes one string as the whole document.
std::string writtenString(std::string_view text, JSONWriterOptions options = {}) {
  JSONWriter w(options);
  w.string(text);
  return w.take();
}

// Reads a document with the system's own reader and returns the text of a
// top-level string.
std::string readBackString(const std::string& json) { return KestrelJSON::decoder().decode<std::string>(json); }

// Parses and discards the result, so only a thrown error is observable.
void parseOnly(const std::string& json) {
  JSONValue::read(json, [](const JSONValue&, void*) {}, nullptr);
}

TEST(JSONWriter, CompactOutputIsExact) {
  // No whitespace at all, members in the order written, and very large doubles in exponent form
  // such as 1e+300.
  EXPECT_EQ(writeSample({}),
            R"({"text":"a/b","ints":[0,-42,-9223372036854775808,18446744073709551615],)"
            R"("numbers":[0.1,1,-0.0,1e+300,5e-324,-2.5],"flags":{"no":false,"yes":true,"nothing":null},)"
            R"("when":"2025-03-04T05:06:07.089Z","empty":[{},[],[{"deep":[]}]],"none":{}})");
}

TEST(JSONWriter, PrettyOutputIndentsOneMemberPerLine) {
  // Two-space indent per level, " : " between key and value, one item or member per line, and
  // empty containers kept as {} or [].
  EXPECT_EQ(writeSample({.pretty = true}),
            "{\n"
            "  \"text\" : \"a/b\",\n"
            "  \"ints\" : [\n"
            "    0,\n"
            "    -42,\n"
            "    -9223372036854775808,\n"
            "    18446744073709551615\n"
            "  ],\n"
            "  \"numbers\" : [\n"
            "    0.1,\n"
            "    1,\n"
            "    -0.0,\n"
            "    1e+300,\n"
            "    5e-324,\n"
            "    -2.5\n"
            "  ],\n"
            "  \"flags\" : {\n"
            "    \"no\" : false,\n"
            "    \"yes\" : true,\n"
            "    \"nothing\" : null\n"
            "  },\n"
            "  \"when\" : \"2025-03-04T05:06:07.089Z\",\n"
            "  \"empty\" : [\n"
            "    {},\n"
            "    [],\n"
            "    [\n"
            "      {\n"
            "        \"deep\" : []\n"
            "      }\n"
            "    ]\n"
            "  ],\n"
            "  \"none\" : {}\n"
            "}");
  EXPECT_TRUE(JSONWriter(JSONWriterOptions{.pretty = true}).sortsKeys());
  EXPECT_FALSE(JSONWriter(JSONWriterOptions{}).sortsKeys());
}

TEST(JSONWriter, OutputReadsBackWithTheSameValues) {
  // Both forms must bring the numeric extremes back exactly.
  for (bool pretty : {false, true}) {
    const std::string json = writeSample({.pretty = pretty});
    struct Seen {
      double tiny = 0;
      std::uint64_t big = 0;
      std::int64_t small = 0;
    } seen;
    // The callback reports through the Seen struct passed as context.
    JSONValue::read(
        json,
        [](const JSONValue& root, void* context) {
          auto& s = *static_cast<Seen*>(context);
          // forEachItem returns false on members that are not arrays, so only "ints" and "numbers"
          // contribute.
          root.forEachMember([&](std::string_view key, const JSONValue& member) {
            member.forEachItem([&](std::size_t index, const JSONValue& item) {
              if (key == "numbers" && index == 4) s.tiny = item.number();
              if (key == "ints" && index == 2) s.small = item.integer();
              if (key == "ints" && index == 3) s.big = item.largeInteger();
            });
          });
        },
        &seen);
    EXPECT_EQ(seen.tiny, 5e-324);
    EXPECT_EQ(seen.big, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(seen.small, std::numeric_limits<std::int64_t>::min());
  }
}

// A double written alone reads back as exactly that double (its sign and
// all), and writing what was read gives the same text again.
TEST(JSONWriter, EveryFiniteDoubleReadsBackAsItself) {
  // Includes doubles near the int64 and uint64 limits and large values with fractions. These can
  // come back as integer, largeInteger or number, and each must keep its exact bits.
  const double values[] = {-0.0,  0.0,   1.0,    -2.5,   9223372036854775807.0, 18446744073709549568.0,
                           18446744073709551616.0, 32442717156790019001.5, 123456791712345678901.25, -1e21,
                           -9223372036854775808.0, -9223372036854777856.0, -13427427156790019001.5,
                           1e300, 5e-324};
  for (double value : values) {
    JSONWriter writer;
    writer.number(value);
    const std::string text = writer.take();
    double back = 1;
    JSONValue::read(
        text,
        [](const JSONValue& root, void* context) {
          double& out = *static_cast<double*>(context);
          // The kind depends on how the text was written, so each kind is converted back to double
          // before comparing.
          switch (root.kind()) {
            case JSONValue::Kind::integer: out = static_cast<double>(root.integer()); break;
            case JSONValue::Kind::largeInteger: out = static_cast<double>(root.largeInteger()); break;
            default: out = root.number();
          }
        },
        &back);
    // Comparing bit patterns tells -0.0 from 0.0, which == would not.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value)) << text;
    JSONWriter again;
    again.number(back);
    // Writing the value read gives the same text, so output is stable over repeated trips.
    EXPECT_EQ(again.take(), text);
  }
}

TEST(JSONWriter, EscapesQuotesBackslashesAndControlCharacters) {
  struct Case {
    std::string input;
    std::string written;
  };
  const std::vector<Case> cases = {
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"C:\\dir", R"("C:\\dir")"},
      {"a\nb\rc\td\be\ff", R"("a\nb\rc\td\be\ff")"},
      {std::string("\0", 1), R"("\u0000")"},
      {"\x01\x1F\x0B", R"("\u0001\u001f\u000b")"},
      {"\x7F", "\"\x7F\""},                            // DEL needs no escape
      {"caf\u00E9 \U0001F600", "\"caf\u00E9 \U0001F600\""},
      {"\u2028\u2029", "\"\u2028\u2029\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input));
    EXPECT_EQ(writtenString(c.input), c.written);
    // Pretty mode must not change string content.
    EXPECT_EQ(writtenString(c.input, {.pretty = true}), c.written);
  }

  // Every ASCII character survives a trip through the reader.
  std::string allASCII;
  // All 128 ASCII values, NUL included, must come back through the decoder with and without slash
  // escaping.
  for (int c = 0; c < 0x80; ++c) allASCII.push_back(static_cast<char>(c));
  EXPECT_EQ(readBackString(writtenString(allASCII)), allASCII);
  EXPECT_EQ(readBackString(writtenString(allASCII, {.escapeSlashes = true})), allASCII);
}

TEST(JSONWriter, SlashIsPlainUnlessEscapingIsAsked) {
  // A slash is written as it is by default and in pretty mode. escapeSlashes turns each into \/,
  // which the reader undoes.
  const std::string path = "https://example.com/a/b";
  EXPECT_EQ(writtenString(path), "\"https://example.com/a/b\"");
  EXPECT_EQ(writtenString(path, {.pretty = true}), "\"https://example.com/a/b\"");
  EXPECT_EQ(writtenString(path, {.escapeSlashes = true}), R"("https:\/\/example.com\/a\/b")");
  EXPECT_EQ(readBackString(writtenString(path, {.escapeSlashes = true})), path);

  // Slash escaping applies to keys as well as values.
  JSONWriter keyed(JSONWriterOptions{.escapeSlashes = true});
  keyed.beginObject();
  keyed.key("a/b");
  keyed.string("/");
  keyed.endObject();
  EXPECT_EQ(keyed.take(), R"({"a\/b":"\/"})");

  // The shared settings: typed documents keep "/" plain, the index files
  // escape it.
  EXPECT_FALSE(KestrelJSON::encoder(false).options().escapeSlashes);
  EXPECT_FALSE(KestrelJSON::encoder(true).options().escapeSlashes);
  // Only pretty follows the encoder's argument; the slash-escaping encoder is always compact.
  EXPECT_TRUE(KestrelJSON::encoder(true).options().pretty);
  EXPECT_FALSE(KestrelJSON::encoder(false).options().pretty);
  EXPECT_TRUE(KestrelJSON::slashEscapingEncoder().options().escapeSlashes);
  EXPECT_FALSE(KestrelJSON::slashEscapingEncoder().options().pretty);
}

TEST(JSONWriter, EveryByteThatNeedsCareIsFoundWhereverItStands) {
  // Long plain runs are copied several bytes a step: each special byte is
  // tried at every offset of a text longer than two such steps.
  struct Special {
    std::string text;
    std::string written;
    bool escapeSlashes;
  };
  // Each case gives the input, its written form and whether slash escaping is on. Bytes that need
  // no change are included, so a false match would show too.
  const std::vector<Special> specials = {
      {"\"", "\\\"", false}, {"\\", "\\\\", false}, {"\n", "\\n", false},
      {"\x01", "\\u0001", false}, {"\x1F", "\\u001f", false}, {"/", "\\/", true},
      {"/", "/", false}, {"\u00e9", "\u00e9", false}, {"\xFF", "\uFFFD", false},
      {"\x7F", "\x7F", false}, {" ", " ", false},
  };
  for (const Special& special : specials) {
    for (std::size_t at = 0; at <= 20; ++at) {
      // The special text starts at each offset from 0 to 20, with 20 plain bytes in all around it.
      const std::string text = std::string(at, 'a') + special.text + std::string(20 - at, 'b');
      const std::string expected = "\"" + std::string(at, 'a') + special.written + std::string(20 - at, 'b') + "\"";
      EXPECT_EQ(writtenString(text, {.escapeSlashes = special.escapeSlashes}), expected)
          << testing::PrintToString(special.text) << " at " << at;
    }
  }
}

TEST(JSONWriter, InvalidUTF8IsWrittenAsReplacementCharacters) {
  struct Case {
    const char* name;
    std::string input;
    std::string written;
  };
  // Overlong, surrogate and out-of-range sequences give one replacement per byte, while a sequence
  // cut short gives a single one. A cut sequence before a quote still leaves the quote escaped.
  const std::vector<Case> cases = {
      {"stray byte", "a\xFF" "b", "a" + replacement + "b"},
      {"overlong slash", "\xC0\xAF", replacement + replacement},
      {"surrogate", "\xED\xA0\x80", replacement + replacement + replacement},
      {"truncated at end", "ok\xE2\x82", "ok" + replacement},
      {"truncated before quote", "\xE2\x82\"", replacement + "\\\""},
      {"lone continuation", "\x80", replacement},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},
      {"real replacement kept", replacement + "\xEF\xBF", replacement + replacement},
      {"valid around invalid", "\u00E9\xFE\U0001F600", "\u00E9" + replacement + "\U0001F600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string json = writtenString(c.input);
    EXPECT_EQ(json, "\"" + c.written + "\"");
    // The written document must be valid UTF-8 and must read back as scrubbedUTF8 of the input, so
    // the writer and scrubbedUTF8 replace bytes the same way.
    EXPECT_TRUE(UnicodeText::isValidUTF8(json));
    EXPECT_EQ(readBackString(json), UnicodeText::scrubbedUTF8(c.input));
  }

  JSONWriter keyed;
  keyed.beginObject();
  // Keys get the same replacement.
  keyed.key("k\xFF");
  keyed.integer(1);
  keyed.endObject();
  EXPECT_EQ(keyed.take(), "{\"k" + replacement + "\":1}");
}

TEST(JSONWriter, NonFiniteNumbersFailWithoutWritingAnything) {
  // -NAN checks a NaN with its sign bit set.
  for (double value : {NAN, -NAN, INFINITY, -INFINITY}) {
    SCOPED_TRACE(value);
    JSONWriter w;
    w.beginArray();
    w.number(1);
    // The throw comes before anything is appended, so the text is still "[1".
    EXPECT_THROW(w.number(value), EncodingError);
    EXPECT_EQ(w.text(), "[1");
    // The writer stays usable: the failed value left no separator behind.
    w.number(2);
    w.endArray();
    EXPECT_EQ(w.take(), "[1,2]");
  }
  JSONWriter w;
  // A failure at the root has an empty path.
  try {
    w.number(NAN);
    FAIL() << "NaN was written";
  } catch (const EncodingError& error) {
    EXPECT_FALSE(error.description().empty());
    EXPECT_EQ(error.path(), "");
  }
}

// A date outside the years 0000 to 9999 has no four-digit form; writing one
// would leave a document that can never be read back.
TEST(JSONWriter, DatesOutsideFourDigitYearsFail) {
  // year0 is 0000-01-01T00:00:00Z, and year10000 is one microsecond past the last writable moment,
  // which is year10000 - 1.
  const std::int64_t year0 = -62167219200'000'000;
  const std::int64_t year10000 = 253402300800'000'000;
  for (std::int64_t micros : {year0 - 1, year10000, std::numeric_limits<std::int64_t>::max(),
                              std::numeric_limits<std::int64_t>::min()}) {
    JSONWriter w;
    w.beginArray();
    EXPECT_THROW(w.date(Date::fromMicroseconds(micros)), EncodingError) << micros;
    // The text stays at "[" after each failure.
    EXPECT_EQ(w.text(), "[");
  }
  JSONWriter w;
  w.beginArray();
  w.date(Date::fromMicroseconds(year0));
  w.date(Date::fromMicroseconds(year10000 - 1));
  w.endArray();
  EXPECT_EQ(w.take(), R"(["0000-01-01T00:00:00.000Z","9999-12-31T23:59:59.999Z"])");
}

TEST(JSONWriter, TakeStartsAFreshDocument) {
  // take works with containers still open. It returns the partial text, and the next document
  // starts at depth zero, as the second result's indentation shows.
  JSONWriter w(JSONWriterOptions{.pretty = true});
  w.beginObject();
  w.key("a");
  w.beginArray();
  EXPECT_EQ(w.take(), "{\n  \"a\" : [");
  EXPECT_EQ(w.text(), "");
  w.beginArray();
  w.integer(1);
  w.endArray();
  EXPECT_EQ(w.take(), "[\n  1\n]");
}

TEST(CodingPathError, PathAndMessageFollowTheUnwinding) {
  // Each prepend adds the next outer step as the error unwinds, so steps are added innermost
  // first: x, bounds, [2], marks gives marks[2].bounds.x.
  DecodingError error = DecodingError::typeMismatch("Double", "a string");
  EXPECT_EQ(error.path(), "");
  EXPECT_EQ(std::string(error.what()), error.description());
  error.prependKey("x");
  error.prependKey("bounds");
  error.prependIndex(2);
  error.prependKey("marks");
  EXPECT_EQ(error.path(), "marks[2].bounds.x");
  // what() appends the path in parentheses when there is one, and is the bare description
  // otherwise.
  EXPECT_EQ(std::string(error.what()), error.description() + " (at marks[2].bounds.x)");
  EXPECT_EQ(error.kind(), DecodingError::Kind::typeMismatch);

  DecodingError rooted = DecodingError::keyNotFound("name");
  // An empty key is written quoted, so it still shows in the path.
  rooted.prependKey("");
  rooted.prependIndex(0);
  EXPECT_EQ(rooted.path(), "[0].\"\"");

  // EncodingError builds its path the same way, and consecutive indexes join with no dot.
  EncodingError encoding("no form");
  encoding.prependIndex(3);
  encoding.prependIndex(1);
  EXPECT_EQ(encoding.path(), "[1][3]");
  EXPECT_EQ(std::string(encoding.what()), "no form (at [1][3])");
}

TEST(JSONReader, RejectsBadDocumentsAsDataCorrupted) {
  // Each document is malformed, holds invalid UTF-8 inside a string, or nests one level past
  // maxJSONDepth. Every one must raise DecodingError of kind dataCorrupted.
  const std::vector<std::string> documents = {
      "",
      "{",
      "[1,]",
      "{\"a\":1,}",
      "NaN",
      "[1] [2]",
      "\"a\xFF\"",             // invalid UTF-8 inside a string
      "\"\xED\xA0\x80\"",      // encoded surrogate
      std::string(maxJSONDepth + 1, '[') + std::string(maxJSONDepth + 1, ']'),
  };
  for (const std::string& json : documents) {
    // Only the first 20 bytes go into the trace, because the deep document is long.
    SCOPED_TRACE(testing::PrintToString(json.substr(0, 20)));
    try {
      parseOnly(json);
      ADD_FAILURE() << "accepted";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
    }
  }
  // Nesting up to the cap is fine.
  JSONWriter w;
  // Exactly maxJSONDepth levels, built with the writer, must still parse.
  for (std::size_t i = 0; i < maxJSONDepth; ++i) w.beginArray();
  for (std::size_t i = 0; i < maxJSONDepth; ++i) w.endArray();
  EXPECT_NO_THROW(parseOnly(w.take()));
}

}  // namespace
}  // namespace Kestrel::JSONWriterTests
