/*
 * Tests the UnicodeText functions on UTF-8 byte strings: validation and scrubbing of ill-formed
 * bytes, decoding and encoding of single code points, canonical normalization, equality and
 * hashing, grapheme cluster counting, prefixes and splitting, root-locale case mapping and
 * folding, character property lookups, and white-space trimming. Scrubbing, normalization and case
 * mapping replace each maximal ill-formed sequence with one U+FFFD. Grapheme splitting and
 * trimming keep bad bytes as they stand. Grapheme prefixes, clusters and trimmed text are
 * string_views into the input, and several tests compare data pointers to check this, not only the
 * contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::UnicodeTextTests {
namespace {

namespace UT = Kestrel::UnicodeText;

// "\uFFFD" repeated, to keep the expectations below readable.
std::string fffd(int count) {
  // Each replacement is the three-byte UTF-8 form of U+FFFD; a count of 0 gives the empty string.
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xEF\xBF\xBD";
  return out;
}

// --- Validation and scrubbing ---------------------------------------------

TEST(UnicodeTextValidation, WellFormedTextIsKeptAsIs) {
  // Covers the smallest and largest code point of each encoded length and those next to the
  // surrogate range, where a validator is most likely to be off by one. The embedded NUL needs the
  // explicit length, and the text must not end at it.
  const std::vector<std::string> texts = {
      "",
      "plain ascii",
      std::string("nul\0inside", 10),
      "\xC2\x80",                  // U+0080, smallest two-byte form
      "\xDF\xBF",                  // U+07FF
      "\xE0\xA0\x80",              // U+0800, smallest three-byte form
      "\xED\x9F\xBF",              // U+D7FF, just below the surrogates
      "\xEE\x80\x80",              // U+E000, just above them
      "\xEF\xBF\xBD",              // U+FFFD itself
      "\xEF\xBF\xBF",              // U+FFFF, a noncharacter but well-formed
      "\xF0\x90\x80\x80",          // U+10000
      "\xF4\x8F\xBF\xBF",          // U+10FFFF, the last code point
      "caf\xC3\xA9 \xF0\x9F\x98\x80",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    EXPECT_TRUE(UT::isValidUTF8(text));
    // Scrubbing valid text must return it byte for byte, so it may not normalize or otherwise
    // change well-formed input.
    EXPECT_EQ(UT::scrubbedUTF8(text), text);
  }
}

TEST(UnicodeTextValidation, EachMaximalIllFormedSubsequenceBecomesOneReplacement) {
  struct Case {
    const char* name;
    std::string input;
    std::string scrubbed;
  };
  // Overlong forms, surrogates, values past U+10FFFF and bytes that can never start a sequence get
  // one replacement per byte, because none of their prefixes is valid. A truncated sequence whose
  // bytes so far form a valid prefix gets a single replacement however many bytes it spans, and it
  // ends before the byte that breaks it, which is then read afresh, as in lead then lead.
  const std::vector<Case> cases = {
      {"overlong slash, 2 bytes", "a\xC0\xAF" "b", "a" + fffd(2) + "b"},
      {"overlong NUL, 2 bytes", "\xC1\x80", fffd(2)},
      {"overlong slash, 3 bytes", "\xE0\x80\xAF", fffd(3)},
      {"overlong slash, 4 bytes", "\xF0\x80\x80\xAF", fffd(4)},
      {"high surrogate", "\xED\xA0\x80", fffd(3)},
      {"low surrogate", "x\xED\xBF\xBFy", "x" + fffd(3) + "y"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd(4)},
      {"F5 lead", "\xF5\x80\x80\x80", fffd(4)},
      {"FE and FF", "\xFE\xFF", fffd(2)},
      {"truncated 3-byte at end", "a\xE2\x82", "a" + fffd(1)},
      {"truncated 4-byte at end", "\xF0\x9F\x98", fffd(1)},
      {"truncated 3-byte before ASCII", "\xE2\x82z", fffd(1) + "z"},
      {"truncated 4-byte before a valid one", "\xF0\x9F\xE2\x82\xAC", fffd(1) + "\xE2\x82\xAC"},
      {"lone continuation", "\x80", fffd(1)},
      {"two continuations", "a\xBF\xBF" "b", "a" + fffd(2) + "b"},
      {"lead then lead", "\xC3\xC3\xA9", fffd(1) + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(UT::isValidUTF8(c.input));
    const std::string scrubbed = UT::scrubbedUTF8(c.input);
    EXPECT_EQ(scrubbed, c.scrubbed);
    // The output must itself validate, so scrubbing never produces a new ill-formed sequence.
    EXPECT_TRUE(UT::isValidUTF8(scrubbed));
  }
}

TEST(UnicodeTextValidation, NextCodePointSkipsIllFormedSequencesWhole) {
  // Traced: the one-, three- and four-byte characters end at indexes 1, 4 and 8. The two-byte
  // truncated prefix from 8 is consumed whole up to 10 as one replacement, z ends at 11, and the
  // lone continuation byte becomes a replacement ending at 12.
  const std::string text = "a\xE2\x82\xAC\xF0\x9F\x98\x80\xE2\x82z\x80";
  std::size_t index = 0;
  std::vector<std::pair<char32_t, std::size_t>> read;
  // The loop relies on each call advancing index by at least one byte, ill-formed input included.
  while (index < text.size()) {
    const char32_t c = UT::nextCodePoint(text, index);
    read.emplace_back(c, index);
  }
  const std::vector<std::pair<char32_t, std::size_t>> expected = {
      {U'a', 1}, {U'\u20AC', 4}, {U'\U0001F600', 8}, {UT::replacementCharacter, 10}, {U'z', 11},
      {UT::replacementCharacter, 12}};
  EXPECT_EQ(read, expected);
}

TEST(UnicodeTextValidation, AppendUTF8EncodesEveryLengthAndReplacesNonScalars) {
  // Values on each boundary of the one- to four-byte encodings must encode to valid UTF-8 that
  // nextCodePoint decodes back to the same value, consuming exactly the bytes written.
  for (char32_t c : {U'\0', char32_t{0x7F}, char32_t{0x80}, char32_t{0x7FF}, char32_t{0x800}, char32_t{0xD7FF},
                     char32_t{0xE000}, char32_t{0xFFFF}, char32_t{0x10000}, char32_t{0x10FFFF}}) {
    std::string out;
    UT::appendUTF8(out, c);
    std::size_t index = 0;
    EXPECT_TRUE(UT::isValidUTF8(out)) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(UT::nextCodePoint(out, index), c);
    EXPECT_EQ(index, out.size());
  }
  // Surrogates and values above U+10FFFF are not scalar values, so appendUTF8 writes a single
  // replacement instead, after whatever the string already held.
  for (char32_t c : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out = "x";
    UT::appendUTF8(out, c);
    EXPECT_EQ(out, "x" + fffd(1)) << std::hex << static_cast<unsigned>(c);
  }
}

// --- Canonical equivalence -------------------------------------------------

TEST(UnicodeTextCanonical, EquivalentFormsCompareAndHashAlike) {
  struct Case {
    const char* name;
    std::string composed;
    std::string other;
  };
  // Pairs a precomposed letter with base plus combining mark, syllables with their jamo, a
  // singleton that decomposes to another letter, and two marks whose written order differs from
  // canonical order. nfc of either side must give the same bytes.
  const std::vector<Case> cases = {
      {"e acute", "caf\u00E9", "cafe\u0301"},
      {"Hangul syllable", "\uD55C\uAD6D", "\u1112\u1161\u11AB\u1100\u116E\u11A8"},
      {"Angstrom sign singleton", "\u00C5", "\u212B"},
      {"A ring decomposed", "\u00C5", "A\u030A"},
      {"combining marks reordered", "\u1E0B\u0323", "d\u0307\u0323"},
      {"dot below before dot above", "\u1E0D\u0307", "d\u0307\u0323"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(UT::isNFC(UT::nfc(c.other)));
    EXPECT_TRUE(UT::canonicallyEqual(c.composed, c.other));
    EXPECT_TRUE(UT::canonicallyEqual(c.other, c.composed));
    // Canonically equal texts must hash alike whichever form each is in, or the hash could not
    // stand beside canonicallyEqual.
    EXPECT_EQ(UT::canonicalHash(c.composed), UT::canonicalHash(c.other));
    EXPECT_EQ(UT::nfc(c.other), UT::nfc(c.composed));
  }
  // isNFC tests the form, not equivalence: the decomposed spelling is not NFC even though it is
  // canonically equal to one that is.
  EXPECT_TRUE(UT::isNFC("caf\u00E9"));
  EXPECT_FALSE(UT::isNFC("cafe\u0301"));
  EXPECT_EQ(UT::nfc("cafe\u0301"), "caf\u00E9");
  EXPECT_EQ(UT::nfc("\u1112\u1161\u11AB"), "\uD55C");
}

TEST(UnicodeTextCanonical, DifferentTextsStayDifferent) {
  // Compatibility-only equivalents must stay unequal, so the comparison is canonical and not
  // compatibility-based; a case difference also stays unequal, and a lone combining mark differs
  // from the empty string.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"abc", "abd"},
      {"abc", "ABC"},
      {"e", "\u00E9"},
      {"\u00E9", "\u00E8"},
      {"fi", "\uFB01"},      // compatibility-equivalent only
      {"2", "\u00B2"},       // compatibility-equivalent only
      {"\u00C5", "A"},
      {"", "\u0301"},
  };
  for (const auto& [a, b] : pairs) {
    SCOPED_TRACE(a + " / " + b);
    EXPECT_FALSE(UT::canonicallyEqual(a, b));
    // These pairs are required to hash differently, so a collision on any of them fails the test.
    EXPECT_NE(UT::canonicalHash(a), UT::canonicalHash(b));
  }
  EXPECT_TRUE(UT::canonicallyEqual("", ""));
  EXPECT_TRUE(UT::canonicallyEqual("same", "same"));
}

// Canonical equality treats invalid bytes as U+FFFD; whether the rest of the
// text happens to be normalized must not change what they compare as.
TEST(UnicodeTextCanonical, InvalidBytesNormalizeTheSameWayEverywhere) {
  // The bad byte makes isNFC false even though the rest is composed, because nfc rewrites that
  // byte as U+FFFD; after that, both texts normalize to the same bytes.
  const std::string composedAfterBadByte = "\xFF" "caf\u00E9";
  const std::string decomposedAfterBadByte = "\xFF" "cafe\u0301";
  EXPECT_EQ(UT::nfc(composedAfterBadByte), fffd(1) + "caf\u00E9");
  EXPECT_EQ(UT::nfc(decomposedAfterBadByte), fffd(1) + "caf\u00E9");
  EXPECT_FALSE(UT::isNFC(composedAfterBadByte));
  EXPECT_TRUE(UT::canonicallyEqual(composedAfterBadByte, decomposedAfterBadByte));
  EXPECT_EQ(UT::canonicalHash(composedAfterBadByte), UT::canonicalHash(decomposedAfterBadByte));
  // Each byte of the two-byte overlong form counts as its own U+FFFD, so it equals exactly two
  // replacements, matching the scrubbing rule above.
  EXPECT_TRUE(UT::canonicallyEqual("\xC0\xAF", fffd(2)));
  EXPECT_EQ(UT::canonicalHash("\xC0\xAF"), UT::canonicalHash(fffd(2)));
}

// --- Grapheme clusters -----------------------------------------------------

TEST(UnicodeTextGraphemes, CountsUserPerceivedCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
  };
  // CR LF joins into one cluster, but LF CR and a CR before CR LF do not; marks, ZWJ sequences,
  // skin tone modifiers and keycaps attach to their base; regional indicators pair off from the
  // start, so a third one stands alone; a mark after CR LF cannot attach to it.
  const std::vector<Case> cases = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"CR LF is one", "a\r\nb", 3},
      {"LF CR is two", "\n\r", 2},
      {"CR CR LF", "\r\r\n", 2},
      {"combining acute", "e\u0301", 1},
      {"several combining marks", "a\u0301\u0323\u0308b", 2},
      {"Hangul jamo", "\u1112\u1161\u11AB", 1},
      {"family ZWJ sequence", "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", 1},
      {"skin tone modifier", "\U0001F44D\U0001F3FD", 1},
      {"flag pairs", "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", 2},
      {"odd regional indicator", "\U0001F1EB\U0001F1F7\U0001F1E9", 2},
      {"keycap", "1\uFE0F\u20E3", 1},
      {"CR LF after non-ASCII", "\u00E9\r\n", 2},
      {"mark after CR LF stands alone", "\r\n\u0301", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UT::graphemeCount(c.text), c.count);
  }
}

TEST(UnicodeTextGraphemes, PrefixNeverSplitsACluster) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  const std::string france = "\U0001F1EB\U0001F1F7";
  struct Case {
    std::string text;
    std::size_t maxClusters;
    std::string prefix;
  };
  // maxClusters counts whole clusters: the prefix stops short of the next cluster, a zero limit
  // gives the empty view, and a limit past the end returns the whole text.
  const std::vector<Case> cases = {
      {"abc", 0, ""},
      {"abc", 2, "ab"},
      {"abc", 9, "abc"},
      {"a\r\nb", 2, "a\r\n"},
      {"\r\n", 1, "\r\n"},
      {"e\u0301x", 1, "e\u0301"},
      {"e\u0301x", 0, ""},
      {family + "a", 1, family},
      {france + france, 1, france},
      {"x" + france, 2, "x" + france},
      {"\u1112\u1161\u11ABz", 1, "\u1112\u1161\u11AB"},
      {"\u00E9\u00E9", 5, "\u00E9\u00E9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text) + " max " + std::to_string(c.maxClusters));
    EXPECT_EQ(UT::graphemePrefix(c.text, c.maxClusters), c.prefix);
  }

  // Every prefix of a mixed text holds exactly the clusters asked for and
  // ends where a cluster ends.
  const std::string mixed = "a\r\n" + family + "e\u0301" + france + "\xFF" "b\U0001F44D\U0001F3FD\u1112\u1161";
  // The nine clusters are a, CR LF, the family sequence, e with its mark, the flag pair, the stray
  // byte, b, the emoji with its skin tone modifier and the two jamo.
  const std::size_t total = UT::graphemeCount(mixed);
  EXPECT_EQ(total, 9u);
  std::size_t previousLength = 0;
  // n runs one past total to check that asking for more clusters than exist returns the whole
  // text.
  for (std::size_t n = 0; n <= total + 1; ++n) {
    const std::string_view prefix = UT::graphemePrefix(mixed, n);
    // Same start pointer: the prefix is a view into mixed, not a copy.
    EXPECT_EQ(prefix.data(), mixed.data());
    EXPECT_EQ(UT::graphemeCount(prefix), std::min(n, total)) << n;
    EXPECT_GE(prefix.size(), previousLength);
    // The rest after the prefix must hold the remaining clusters, which shows the cut falls on a
    // cluster boundary rather than inside one.
    EXPECT_EQ(UT::graphemeCount(std::string_view(mixed).substr(prefix.size())), total - std::min(n, total)) << n;
    previousLength = prefix.size();
  }
}

// The ASCII fast paths must give what the full cluster rules give. A leading
// "é" forces the full rules and always ends its own cluster.
TEST(UnicodeTextGraphemes, ASCIIFastPathAgreesWithFullRules) {
  // A letter, CR, LF, tab, space, two other control bytes and NUL; the NUL is appended separately
  // because a string literal would end at it.
  const std::string alphabet = std::string("a\r\n\t \x7F\x1B", 7) + std::string(1, '\0');
  const std::string lead = "\u00E9";
  std::vector<std::string> texts = {""};
  // Builds every string of length 1 to 3 over the alphabet, each pass extending only the strings
  // of the previous length: 8 + 64 + 512 = 584 texts plus the empty one.
  for (int length = 1; length <= 3; ++length) {
    std::vector<std::string> longer;
    for (const std::string& t : texts) {
      if (t.size() + 1 != static_cast<std::size_t>(length)) continue;
      for (char c : alphabet) longer.push_back(t + c);
    }
    texts.insert(texts.end(), longer.begin(), longer.end());
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(testing::PrintToString(text));
    const std::size_t count = UT::graphemeCount(text);
    // The leading character must form its own cluster, so the count with it is exactly one more;
    // otherwise the prefix checks for this text are skipped.
    ASSERT_EQ(UT::graphemeCount(lead + text), count + 1);
    for (std::size_t n = 0; n <= count + 1; ++n) {
      // Cluster n+1 of the led text must end where cluster n of the plain text ends, so both paths
      // cut at the same bytes.
      EXPECT_EQ(lead + std::string(UT::graphemePrefix(text, n)), UT::graphemePrefix(lead + text, n + 1)) << n;
    }
  }
}

TEST(UnicodeTextGraphemes, ClustersSplitTheTextWhereClustersEnd) {
  using Clusters = std::vector<std::string>;
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
  struct Case {
    std::string text;
    Clusters clusters;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"ab\r\nc\n\r", {"a", "b", "\r\n", "c", "\n", "\r"}},
      {"e\u0301" + family + "\U0001F1EB\U0001F1F7\U0001F1E9", {"e\u0301", family, "\U0001F1EB\U0001F1F7", "\U0001F1E9"}},
      {"\u00E9\r\n1\uFE0F\u20E3", {"\u00E9", "\r\n", "1\uFE0F\u20E3"}},
      // Ill-formed bytes are kept as they are, never merged into a neighbour.
      {"a\xFF\xC3", {"a", "\xFF", "\xC3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    // The views must match the expected pieces, their number must agree with graphemeCount, and
    // the first must start at the text's own data.
    const std::vector<std::string_view> views = UT::graphemeClusters(c.text);
    EXPECT_EQ(Clusters(views.begin(), views.end()), c.clusters);
    EXPECT_EQ(views.size(), UT::graphemeCount(c.text));
    if (!views.empty()) {
      EXPECT_EQ(views.front().data(), c.text.data());
    }
  }
  // The ASCII fast path splits as the full rules do after a leading "é".
  for (const std::string text : {"a\r\n\r\r\n\n", "\t\x7F\x1B\r"}) {
    const std::vector<std::string_view> ascii = UT::graphemeClusters(text);
    const std::string led = "\u00E9" + text;
    const std::vector<std::string_view> full = UT::graphemeClusters(led);
    ASSERT_EQ(full.size(), ascii.size() + 1);
    EXPECT_EQ(Clusters(full.begin() + 1, full.end()), Clusters(ascii.begin(), ascii.end()));
  }
}

// --- Lower-casing and case folding ----------------------------------------

TEST(UnicodeTextLowercase, UsesFullRootLocaleMappings) {
  // Full root-locale mappings: a capital may become two code points, sigma takes its final form
  // only at the end of a word, a title-case digraph becomes lower case, and invalid bytes come out
  // as U+FFFD.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"HeLLo, World 42!", "hello, world 42!"},
      {"I", "i"},                                   // no Turkish dotless i
      {"\u0130", "i\u0307"},                        // İ keeps its dot as a combining mark
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2"}, // ΣΑΣ: final sigma at the end only
      {"\u03A3\u0391\u03A3 \u03A3\u0391\u03A3", "\u03C3\u03B1\u03C2 \u03C3\u03B1\u03C2"},
      {"\u00C0\u00C9\u00CE\u00D8", "\u00E0\u00E9\u00EE\u00F8"},
      {"\u1E9E", "\u00DF"},                         // capital sharp s
      {"\u01C5", "\u01C6"},                         // title-case digraph
      {"\u0410\u0411\u0412", "\u0430\u0431\u0432"},
      {"\U00010400", "\U00010428"},                 // Deseret, outside the BMP
      {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},           // invalid bytes scrubbed
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(UT::lowercased(input), expected);
  }
}

TEST(UnicodeTextCase, UpperCasesWithTheRootLocale) {
  // Upper-casing can lengthen text, as sharp s turning into SS shows, so output size is not input
  // size.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"hello, World 42!", "HELLO, WORLD 42!"},
      {"i", "I"},                                 // no Turkish dotted capital
      {"stra\u00DFe", "STRASSE"},                // sharp s grows to two letters
      {"\u00E0\u00E9\u00EE\u00F8", "\u00C0\u00C9\u00CE\u00D8"},
      {"\U00010428", "\U00010400"},              // outside the BMP
      {"a\xFF" "b", "A\xEF\xBF\xBD" "B"},         // invalid bytes scrubbed
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(UT::uppercased(input), expected);
  }
}

TEST(UnicodeTextCaseFolding, FoldsCaseVariantsAlike) {
  // Folding is context-free and full: unlike lowercased, every sigma folds to the same letter,
  // sharp s and the ligature expand to several letters, and the Kelvin sign and long s fold to
  // plain ASCII letters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Android EMULATOR", "android emulator"},
      {"Stra\u00DFe", "strasse"},                   // full folding expands sharp s
      {"STRASSE \u1E9E", "strasse ss"},
      {"\u03A3\u0391\u03A3", "\u03C3\u03B1\u03C3"}, // no final-sigma context in folding
      {"\u03C2", "\u03C3"},
      {"\u0130", "i\u0307"},                        // no Turkish rules
      {"\u212A", "k"},                              // Kelvin sign
      {"\u017F", "s"},                              // long s
      {"\uFB03", "ffi"},                            // ligature
      {"\U00010400", "\U00010428"},
      {"A\xFF" "B", "a\xEF\xBF\xBD" "b"},           // invalid bytes scrubbed
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    EXPECT_EQ(UT::caseFolded(input), expected);
  }
}

// --- Character properties --------------------------------------------------

TEST(UnicodeTextProperties, WhiteSpaceAndSpaceSeparators) {
  struct Case {
    char32_t c;
    bool whiteSpace;
    bool spaceSeparator;
  };
  // White space takes in line and paragraph separators and controls such as tab and next line,
  // while a space separator is only a Zs character; zero width space and the two other format
  // characters are neither, and a value past U+10FFFF yields false instead of failing.
  const std::vector<Case> cases = {
      {U' ', true, true},          {U'\u00A0', true, true},  // no-break space
      {U'\u3000', true, true},     {U'\u2007', true, true},  // figure space
      {U'\u202F', true, true},     {U'\t', true, false},     {U'\n', true, false},
      {U'\r', true, false},        {U'\u0085', true, false}, // next line
      {U'\u2028', true, false},    {U'\u2029', true, false}, {U'\u200B', false, false},  // zero width space
      {U'\uFEFF', false, false},   {U'\u180E', false, false}, {U'a', false, false},
      {char32_t{0x110000}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(UT::isWhiteSpace(c.c), c.whiteSpace);
    EXPECT_EQ(UT::isSpaceSeparator(c.c), c.spaceSeparator);
  }
}

TEST(UnicodeTextProperties, NumericTypesAndAlphabetic) {
  using NT = UT::NumericType;
  struct Case {
    char32_t c;
    NT type;
    bool alphabetic;
  };
  // Decimal digits of any script, other digits such as superscripts and circled numbers, and other
  // numeric values such as fractions are kept apart. Alphabetic is a separate property, so Roman
  // and Han numerals are both numeric and alphabetic, and one combining mark is alphabetic while
  // another is not.
  const std::vector<Case> cases = {
      {U'7', NT::decimal, false},
      {U'\u0663', NT::decimal, false},      // Arabic-Indic digit three
      {U'\u06F5', NT::decimal, false},      // Extended Arabic-Indic digit five
      {U'\U0001D7D8', NT::decimal, false},  // mathematical double-struck zero
      {U'\u00B2', NT::digit, false},        // superscript two
      {U'\u2460', NT::digit, false},        // circled one
      {U'\u00BD', NT::numeric, false},      // one half
      {U'\u2167', NT::numeric, true},       // Roman numeral eight
      {U'\u4E09', NT::numeric, true},       // Han three
      {U'a', NT::none, true},
      {U'\u00E9', NT::none, true},
      {U'\u0345', NT::none, true},          // combining ypogegrammeni
      {U'_', NT::none, false},
      {U'\u0301', NT::none, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<unsigned>(c.c));
    EXPECT_EQ(UT::numericType(c.c), c.type);
    // isNumeric is expected to be true exactly when numericType is not none.
    EXPECT_EQ(UT::isNumeric(c.c), c.type != NT::none);
    EXPECT_EQ(UT::isAlphabetic(c.c), c.alphabetic);
  }
}

TEST(UnicodeTextProperties, GeneralCategoryOfEveryKind) {
  using GC = UT::GeneralCategory;
  // One code point per category, including unassigned, private use and a lone surrogate value,
  // which generalCategory must accept as a char32_t.
  const std::vector<std::pair<char32_t, GC>> cases = {
      {U'\u0378', GC::Cn}, {U'A', GC::Lu},      {U'a', GC::Ll},      {U'\u01C5', GC::Lt}, {U'\u02B0', GC::Lm},
      {U'\u05D0', GC::Lo}, {U'\u0301', GC::Mn}, {U'\u20DD', GC::Me}, {U'\u0903', GC::Mc}, {U'5', GC::Nd},
      {U'\u2160', GC::Nl}, {U'\u00BD', GC::No}, {U' ', GC::Zs},      {U'\u2028', GC::Zl}, {U'\u2029', GC::Zp},
      {U'\t', GC::Cc},     {U'\u200B', GC::Cf}, {U'\uE000', GC::Co}, {char32_t{0xD800}, GC::Cs},
      {U'-', GC::Pd},      {U'(', GC::Ps},      {U')', GC::Pe},      {U'_', GC::Pc},      {U'!', GC::Po},
      {U'+', GC::Sm},      {U'$', GC::Sc},      {U'^', GC::Sk},      {U'\u00A9', GC::So}, {U'\u00AB', GC::Pi},
      {U'\u00BB', GC::Pf},
  };
  for (const auto& [c, category] : cases) {
    EXPECT_EQ(UT::generalCategory(c), category) << std::hex << static_cast<unsigned>(c);
  }
}

// --- Trimming ----------------------------------------------------------------

TEST(UnicodeTextTrim, TrimsWhiteSpaceFromBothEndsOnly) {
  // Trimming removes only whole, well-formed white-space code points from each end. A bad or cut
  // sequence stops the trim and is kept: a stray continuation after a valid U+2000 stays, a valid
  // U+0085 after a bad lead byte is trimmed while that byte stays, and four continuation bytes are
  // never read back as one sequence.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"   ", ""},
      {"  a b  ", "a b"},
      {"\t\r\n x \n", "x"},
      {"\u00A0\u3000x\u2028\u2029", "x"},
      {" \u00A0\t\u0085", ""},
      {"x\xC2\x85", "x"},                            // next line at the end
      {"\u200Bx\u200B", "\u200Bx\u200B"},            // zero width space is not white space
      {"\uFEFFx", "\uFEFFx"},
      {"\u00E9 \u00E9", "\u00E9 \u00E9"},
      {"\xE2\x80 ", "\xE2\x80"},                     // a cut sequence is kept, not trimmed
      {" \xE2\x80\x80\x85", "\x85"},                 // U+2000 then a stray continuation
      {"x\xE2\xC2\x85", "x\xE2"},                    // a bad lead byte before U+0085
      {"\x80\x80\x80\x80 ", "\x80\x80\x80\x80"},
      {"\u3000\xF0\x9F\x98\x80\u3000", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(testing::PrintToString(input));
    const std::string_view trimmed = UT::trimmedWhiteSpace(input);
    EXPECT_EQ(trimmed, expected);
    // A view into the input, never a copy.
    EXPECT_GE(trimmed.data(), input.data());
    EXPECT_LE(trimmed.data() + trimmed.size(), input.data() + input.size());
  }
}

}  // namespace
}  // namespace Kestrel::UnicodeTextTests
