/*
 * Checks how SourceMatcher ranks indexed source locations for a clue made of texts, identifiers,
 * type names and screen hints. The candidate tests share the small index from sampleMatcher, and
 * their expected scores fix the weight of each pass, the cap at 1.0, the order of ties and the
 * limit. The helpers behind scoring are tested on their own: clue building from Target and
 * ScreenInfo, normalize, similarity (also against a plain reference on random pairs) and
 * editDistance, along with a timing check of normalize on long runs.
 */
#include "KestrelCore/Enricher/SourceMatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>
#include "TestSupport/LongInput.hpp"

namespace Kestrel::SourceMatcherTests {
namespace {

struct Expected {
  std::string file;
  std::int64_t line;
  double score;
  std::string reason;
};

// Asserts the count first, so a mismatch stops before indexing past the shorter list; scores are
// compared as doubles within a few units in the last place, since they are products of weights.
void expectLocations(const std::vector<ScoredLocation>& found, const std::vector<Expected>& expected,
                     const std::string& label) {
  ASSERT_EQ(found.size(), expected.size()) << label;
  for (std::size_t i = 0; i < found.size(); ++i) {
    EXPECT_EQ(found[i].file, expected[i].file) << label;
    EXPECT_EQ(found[i].line, expected[i].line) << label;
    EXPECT_DOUBLE_EQ(found[i].score, expected[i].score) << label;
    EXPECT_EQ(found[i].reason, expected[i].reason) << label;
  }
}

SourceMatcher sampleMatcher() {
  ProjectIndex index("/p");
  index.add(R"(Button("Save") { save() }.accessibilityIdentifier("save"))", "Settings/SaveButton.swift", "swift");
  index.add("struct ProfileCard: View {", "Views/Cards.swift", "swift");
  index.add(R"(Text("Pay now"))", "Checkout/CheckoutView.swift", "swift");
  index.add(R"(Text("Loading"))", "Common/Loading.swift", "swift");
  index.add(R"(Text("This shipping address will go"))", "Account/Address.swift", "swift");
  index.add(R"(Text("Sign in to continue"))", "Auth/Login.swift", "swift");
  index.add("\n.kestrelID(\"row\")\n\n\n\n\n\n\n.kestrelID(\"row\")", "a.swift", "swift");
  index.add("\n\n.kestrelID(\"row\")", "b.swift", "swift");
  return SourceMatcher(std::move(index));
}

TEST(SourceMatcherCandidates, ScoresAndReasons) {
  const SourceMatcher matcher = sampleMatcher();
  struct Case {
    std::string label;
    SourceMatcher::Clue clue;
    std::size_t limit;
    std::vector<Expected> expected;
  };
  // The scores fit these weights: an exact text 0.7, a screen hint matching the file name 0.25, a
  // similar text 0.45 times its similarity, shared words 0.3 times the share, and a first type 0.5
  // with a later one 0.25; sums stop at 1.0.
  const std::vector<Case> cases = {
      {"identifier and text, capped",
       {{"Save"}, {"save"}, {}, {}},
       3,
       {{"Settings/SaveButton.swift", 1, 1.0, "id save, text \"Save\""}}},
      // Containment is similarity, and it keeps the shared-words pass away.
      {"similar by containment",
       {{"Remove this saved address"}, {}, {}, {}},
       3,
       {{"Settings/SaveButton.swift", 1, 2 * 0.45 * 0.5, "similar text \"Save\", similar text \"save\""}}},
      {"a stop name keeps its number",
       {{}, {}, {"Text", "ProfileCard"}, {}},
       3,
       {{"Views/Cards.swift", 1, 0.25, "type ProfileCard"}}},
      {"a repeated reason still adds its points",
       {{}, {}, {"ProfileCard", "ProfileCard"}, {}},
       3,
       {{"Views/Cards.swift", 1, 0.75, "type ProfileCard"}}},
      {"the ellipsis", {{"Loading\u2026"}, {}, {}, {}}, 3, {{"Common/Loading.swift", 1, 0.7, "text \"Loading\u2026\""}}},
      {"the view-controller hint",
       {{"Pay now"}, {}, {}, {"CheckoutViewController"}},
       3,
       {{"Checkout/CheckoutView.swift", 1, 0.95, "text \"Pay now\", file matches screen"}}},
      {"similar text",
       {{"Sign in"}, {}, {}, {}},
       3,
       {{"Auth/Login.swift", 1, 0.45 * (0.1 + 0.9 * 7.0 / 19.0), "similar text \"Sign in to continue\""}}},
      {"shared words",
       {{"Remove this shipping address"}, {}, {}, {}},
       3,
       {{"Account/Address.swift", 1, 0.3 * 0.75, "words from \"Remove this shipping address\""}}},
      {"too few words shared", {{"Remove my home address"}, {}, {}, {}}, 3, {}},
      {"ties at the cap by file and line, then the limit",
       {{}, {"row", "row"}, {}, {}},
       2,
       {{"a.swift", 2, 1.0, "id row"}, {"a.swift", 9, 1.0, "id row"}}},
      {"limit 0", {{"Save"}, {"save"}, {}, {}}, 0, {}},
      {"the empty clue", {}, 3, {}},
      {"a one-character text takes no part", {{"S\u2026!"}, {""}, {}, {}}, 3, {}},
  };
  // "sign in" is a 7-character prefix of the 19-character "sign in to continue", so 0.1 + 0.9 ×
  // 7/19 ≈ 0.43, times 0.45 ≈ 0.19. Three of the four clue words appear in the address text, 0.3 ×
  // 0.75, while "Remove my home address" shares one of four and yields nothing. "S…!" normalizes
  // to one character and the identifier is empty, so neither is searched.
  for (const Case& c : cases) expectLocations(matcher.candidates(c.clue, c.limit), c.expected, c.label);
}

// The screen pass looks at file names the other passes put in the table,
// and a hint holding only "controller" names none.
TEST(SourceMatcherCandidates, ScreenHintsOnlyRaiseFoundLocations) {
  const SourceMatcher matcher = sampleMatcher();
  expectLocations(matcher.candidates({{}, {}, {}, {"CheckoutViewController"}}, 5), {}, "nothing found");
  // LoadingHostingController is no indexed type, yet as a hint it matches Common/Loading.swift and
  // adds 0.25 to the text's 0.7.
  expectLocations(matcher.candidates({{"Loading"}, {}, {"LoadingHostingController"}, {"Controller", "View"}}, 5),
                  {{"Common/Loading.swift", 1, 0.95, "text \"Loading\", file matches screen"}}, "type as hint");
  // "Text" is a stop name, so no hint counts and only the text's 0.7 remains.
  expectLocations(matcher.candidates({{"Loading"}, {}, {}, {"Controller", "Text"}}, 5),
                  {{"Common/Loading.swift", 1, 0.7, "text \"Loading\""}}, "empty and stop hints");
}

TEST(SourceMatcherClue, FromTargetAndScreen) {
  Target target;
  target.label = "  Save  ";
  target.accessibilityId = "save";
  target.typeName = "Button";
  target.ancestors = {"HStack", "SettingsView"};
  ScreenInfo screen;
  screen.name = "Settings";
  screen.route = "/settings";
  screen.viewController = "SettingsViewController";
  // The label keeps its spaces because normalizing comes later; types put the type name before the
  // ancestors, and hints go name, view controller, route.
  EXPECT_EQ(SourceMatcher::clue(target, screen),
            (SourceMatcher::Clue{{"  Save  "},
                                 {"save"},
                                 {"Button", "HStack", "SettingsView"},
                                 {"Settings", "SettingsViewController", "/settings"}}));
  // A default Target with no screen gives the empty clue.
  EXPECT_EQ(SourceMatcher::clue(Target{}, std::nullopt), SourceMatcher::Clue{});
}

TEST(SourceMatcherNormalize, SixStepsEndingInNFC) {
  // The cases show lower-casing, dropping ellipses, some punctuation such as a colon or a final !,
  // emoji, and Swift, template, printf and brace placeholders, a literal backslash-n turned into a
  // space, white space collapsed and trimmed, and composition to NFC; commas, slashes, currency
  // and percent signs stay.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Hello, World!", "hello, world"},
      {"Loading\u2026", "loading"},
      {"Wait...", "wait"},
      {"Line one\\nLine two", "line one line two"},
      {"Hello \\(user.name)!", "hello"},
      {"${count} items", "items"},
      {"%@ of %d left", "of left"},
      {"{user_name} joined", "joined"},
      {"Price: \u20AC5.00 / \u00A34, 10%", "price \u20AC5.00 / \u00A34, 10%"},
      {"  spaced \t  out  ", "spaced out"},
      {"Save \U0001F4BE now", "save now"},
      {"Cafe\u0301", "caf\u00E9"},
      {"CAF\u00C9", "caf\u00E9"},
      {"\u2160 \u00BD", "\u2170 \u00BD"},  // numbers of every kind stay
      {"", ""},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(SourceMatcher::normalize(text), expected) << text;
}

TEST(SourceMatcherSimilarity, FirstRuleWins) {
  struct Case {
    std::string x;
    std::string y;
    std::optional<double> expected;
  };
  // The rules, in order: x a prefix of y with at least 4 characters gives 0.1 + 0.9 × |x|/|y|; y a
  // prefix of x with at least 4 gives 0.6; one inside the other with y at least 4 gives 0.5;
  // otherwise 1 − distance / longer length, kept only if at least 0.8.
  const std::vector<Case> cases = {
      {"", "abc", std::nullopt},
      {"abc", "", std::nullopt},
      {"sign", "sign in to continue", 0.1 + 0.9 * 4.0 / 19.0},
      {"sign in to continue", "sign", 0.6},
      {"continue", "sign in to continue", 0.5},
      {"sign in to continue", "continue", 0.5},
      {"abc", "abcdef", 0.5},
      {"abc", "ab", std::nullopt},   // too short for containment, too far apart
      {"kitten", "sitten", 1.0 - 1.0 / 6.0},
      {"abcde", "abcdx", 0.8},
      {"saturday", "sunday", std::nullopt},
      {"\u1100\u1161bcd", "\u1100\u1161bcd ef", 0.1 + 0.9 * 4.0 / 7.0},  // lengths in user-perceived characters
      {"\u1100\u1161xyz", "\u1100xyz", std::nullopt},  // a cluster is not its first code point
  };
  // "abc" is too short for the prefix rule, but "abcdef" is long enough for containment, so 0.5;
  // "saturday" and "sunday" differ by 3 of 8, 0.625, below 0.8; the last pair differs in one of
  // four clusters, 0.75, so it gives no value.
  for (const Case& c : cases) {
    const std::optional<double> found = SourceMatcher::similarity(c.x, c.y);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.x << " | " << c.y;
    if (found) {
      EXPECT_DOUBLE_EQ(*found, *c.expected) << c.x << " | " << c.y;
    }
  }
}

// The shortcuts taken before the edit distance (length band, characters
// only one side holds, the bounded table) change no answer.
TEST(SourceMatcherSimilarity, AgreesWithTheRulesOnManyPairs) {
  // A fixed seed keeps the 20000 pairs the same on every run.
  std::mt19937 random(7);
  const auto text = [&] {
    // Lengths run from 1 to 16 over six letters and a space, all single bytes, so the byte-wise
    // reference below counts characters correctly.
    std::string out(1 + random() % 16, 'a');
    for (char& c : out) c = "abcdef "[random() % 7];
    return out;
  };
  // Applies the rules in plain form, with editDistance over single bytes and none of the
  // shortcuts, because similarity must give exactly the same answer.
  const auto plain = [](const std::string& x, const std::string& y) -> std::optional<double> {
    const double lx = static_cast<double>(x.size());
    const double ly = static_cast<double>(y.size());
    if (y.starts_with(x) && x.size() >= 4) return 0.1 + 0.9 * lx / ly;
    if (x.starts_with(y) && y.size() >= 4) return 0.6;
    if (y.size() >= 4 && (x.find(y) != std::string::npos || y.find(x) != std::string::npos)) return 0.5;
    std::vector<std::string_view> a;
    std::vector<std::string_view> b;
    for (std::size_t i = 0; i < x.size(); ++i) a.push_back(std::string_view(x).substr(i, 1));
    for (std::size_t i = 0; i < y.size(); ++i) b.push_back(std::string_view(y).substr(i, 1));
    const double r = 1.0 - static_cast<double>(SourceMatcher::editDistance(a, b)) / std::max(lx, ly);
    return r >= 0.8 ? std::optional(r) : std::nullopt;
  };
  int alike = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string x = text();
    std::string y = random() % 2 ? text() : x;
    // Up to three edits, each a substitution from a wider alphabet and sometimes an inserted 'b',
    // so a copied y often stays close to x.
    for (int edits = static_cast<int>(random() % 4); edits > 0; --edits) {
      y[random() % y.size()] = "abcdefghijklmnop"[random() % 16];
      if (random() % 3 == 0) y.insert(y.begin() + static_cast<std::ptrdiff_t>(random() % y.size()), 'b');
    }
    const std::optional<double> expected = plain(x, y);
    ASSERT_EQ(SourceMatcher::similarity(x, y), expected) << x << " | " << y;
    alike += expected.has_value();
  }
  // Requires at least a tenth of the pairs to be similar, so the check cannot pass on the null
  // branch alone.
  EXPECT_GT(alike, 2000);
}

TEST(SourceMatcherEditDistance, LevenshteinWithEarlyExit) {
  const auto chars = [](std::string_view text) {
    std::vector<std::string_view> list;
    for (std::size_t i = 0; i < text.size(); ++i) list.push_back(text.substr(i, 1));
    return list;
  };
  struct Case {
    std::string a;
    std::string b;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {"", "abc", 3},        {"abc", "", 3},          {"kitten", "sitting", 3}, {"flaw", "lawn", 2},
      {"abcdefg", "a", 7},   // lengths too far apart: the longer length, not 6
      {"abcd", "ab", 2},     {"same", "same", 0},     {"abcdefghij", "jihgfedcba", 10},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SourceMatcher::editDistance(chars(c.a), chars(c.b)), c.expected) << c.a << " | " << c.b;
  }
  // Elements are compared as whole clusters: an e with a mark and a plain e differ, for a distance
  // of 1.
  const std::vector<std::string_view> accented = {"e\u0301", "a"};
  const std::vector<std::string_view> plain = {"e", "a"};
  EXPECT_EQ(SourceMatcher::editDistance(accented, plain), 1u);
}

// Openings of placeholders with no closing after them, by the hundred
// thousand, are read once.
TEST(SourceMatcher, LongRunsOfOpeningsAreNormalisedInLinearTime) {
  // The last run is followed by a closed placeholder and a word, so the scan must still reach the
  // end and drop it; no ( may remain in any result.
  for (const std::string& text : {TestSupport::longRun("\\("), TestSupport::longRun("${"), TestSupport::longRun("{a"),
                                  TestSupport::longRun("%", "", "\\(x) ok")}) {
    std::string normal;
    EXPECT_LT(TestSupport::timeTaken([&] { normal = SourceMatcher::normalize(text); }), TestSupport::longInputBound);
    EXPECT_EQ(normal.find('('), std::string::npos);
  }
}

}  // namespace
}  // namespace Kestrel::SourceMatcherTests
