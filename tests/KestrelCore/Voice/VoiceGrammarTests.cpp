/*
 * Drives the voice command grammar with transcripts and three context flags, checking which Clip,
 * Note or Record command each transcript yields, and also tests the tokenizer and wake-word
 * counter. match takes the transcript and then the flags in this order: wake word required,
 * overlay open, recording. tokens reports lowercase words with byte ranges into the input. The
 * case table is the main specification for the grammar, so a grammar change usually means editing
 * expected rows here.
 */
#include "KestrelCore/Voice/VoiceGrammar.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::VoiceGrammarTests {
namespace {

using VoiceGrammar::Clip;
using VoiceGrammar::Match;
using VoiceGrammar::Note;
using VoiceGrammar::Record;

// Context passed to match; each named constant below changes one field from these defaults.
struct Flags {
  bool requireWakeWord = true;
  bool overlayOpen = false;
  bool recording = false;
};
constexpr Flags wakeRequired{};
constexpr Flags noWake{.requireWakeWord = false};
constexpr Flags overlay{.overlayOpen = true};
constexpr Flags recording{.recording = true};

struct Case {
  std::string_view transcript;
  Flags flags;
  std::optional<Match> expected;
};

// Builds an expected Clip; the table writes 30 where no duration is spoken, matching what the
// grammar returns in that case.
Clip clip(std::int64_t seconds, std::optional<std::string> note = std::nullopt) { return Clip{seconds, note}; }

TEST(VoiceGrammar, MatchesTranscriptsToCommands) {
  // Spoken durations are clamped to 5..60 seconds. A number right after "that" stays in the note,
  // a number word without a unit needs "the last", and a value past the signed 64-bit range yields
  // nothing. Notes drop a trailing period and one trailing "please" but keep a question mark, and
  // an open overlay blocks notes. "stop" needs both recording and the wake word, while "end
  // recording" works at any time. Possessive wake words, and an emoji after the wake word, are
  // tolerated.
  const std::vector<Case> cases = {
      {"Quibo, clip that.", wakeRequired, clip(30)},
      {"QUIBO clip that last 15 seconds the button vanished", wakeRequired, clip(15, "the button vanished")},
      {"quibo clip that 3 seconds", wakeRequired, clip(30, "3 seconds")},
      {"quibo clip the last 3 seconds", wakeRequired, clip(5)},
      {"quibo clip two minutes", wakeRequired, clip(60)},
      {"quibo clip half a minute", wakeRequired, clip(30)},
      {"quibo clip 45s", wakeRequired, clip(45)},
      {"quibo clip 1s", wakeRequired, clip(5)},
      {"quibo clip 0 seconds", wakeRequired, clip(5)},
      {"quibo clip 90 seconds", wakeRequired, clip(60)},
      {"quibo clip the minute", wakeRequired, clip(60)},
      {"quibo clip a minute", wakeRequired, clip(60)},
      {"quibo clip minute", wakeRequired, std::nullopt},
      {"quibo clip twenty five seconds", wakeRequired, clip(25)},
      {"quibo clip the last ten five", wakeRequired, clip(10, "five")},
      {"quibo clip the last fourty", wakeRequired, clip(40)},
      {"quibo clip the last thirteen", wakeRequired, std::nullopt},
      {"quibo clip 153722867280912931 minutes", wakeRequired, clip(60)},
      {"quibo clip 9223372036854775807 minutes", wakeRequired, clip(60)},
      {"quibo clip 9223372036854775808 seconds", wakeRequired, std::nullopt},
      {"quibo clip twenty", wakeRequired, std::nullopt},
      {"quibo clip the last twenty", wakeRequired, clip(20)},
      {"hey quibo the login button is gone", wakeRequired, Note{"the login button is gone"}},
      {"hey quibo the login button is gone", overlay, std::nullopt},
      {"so quibo the login button is gone", wakeRequired, std::nullopt},
      {"quibo um so the list is empty please.", wakeRequired, std::nullopt},
      {"quibo um the list is empty please.", wakeRequired, Note{"the list is empty"}},
      {"quibo the list is empty?", wakeRequired, Note{"the list is empty?"}},
      {"quibo the list is empty PLEASE please", wakeRequired, Note{"the list is empty PLEASE"}},
      {"quibo broken", wakeRequired, std::nullopt},
      {"quibo the list, but clip nothing", wakeRequired, std::nullopt},
      {"qui bo a coffee please", wakeRequired, std::nullopt},
      {"qui bo the list is empty", wakeRequired, Note{"the list is empty"}},
      {"quied bo clip it", wakeRequired, clip(30)},
      {"quibo stop", wakeRequired, std::nullopt},
      {"quibo stop", recording, Record{false}},
      {"quibo stop that", recording, Record{false}},
      {"quibo end recording", wakeRequired, Record{false}},
      {"stop recording", noWake, Record{false}},
      {"stop recording", wakeRequired, std::nullopt},
      {"stop", Flags{.requireWakeWord = false, .recording = true}, std::nullopt},
      {"record this", noWake, std::nullopt},
      {"quibo record", wakeRequired, Record{true}},
      {"quibo record this", wakeRequired, Record{true}},
      {"quibo begin recording", wakeRequired, Record{true}},
      {"quibo start", wakeRequired, std::nullopt},
      {"quibo I was wondering could you clip that", wakeRequired, std::nullopt},
      {"quibo I was wondering could you clip that", noWake, clip(30)},
      {"clip that the button vanished", noWake, clip(30, "the button vanished")},
      {"Quibo, clip that, the Save button.", wakeRequired, clip(30, "the Save button")},
      {"", noWake, std::nullopt},
      {"   ", noWake, std::nullopt},
      {"QUIBO's clip it", wakeRequired, clip(30)},
      {"quibo\u2019s clip it", wakeRequired, clip(30)},
      {"quibos\u2019 clip that", wakeRequired, clip(30)},
      {"quibo \U0001F600 clip it", wakeRequired, clip(30)},
  };
  for (const Case& c : cases) {
    // The transcript is streamed on failure so the broken row can be found in the table.
    EXPECT_EQ(VoiceGrammar::match(c.transcript, c.flags.requireWakeWord, c.flags.overlayOpen, c.flags.recording),
              c.expected)
        << c.transcript;
  }
}

TEST(VoiceGrammar, TokensKeepByteRangesAndSplitAtTypographicApostrophes) {
  using VoiceGrammar::Token;
  // An ASCII apostrophe is dropped inside a word, so "Don't" becomes one token spanning bytes 0 to
  // 5, and a lone apostrophe leaves an empty token at 6 to 7.
  EXPECT_EQ(VoiceGrammar::tokens("Don't ' QUIBO's"),
            (std::vector<Token>{{"dont", 0, 5}, {"", 6, 7}, {"quibos", 8, 15}}));
  // A typographic apostrophe splits the word instead; it takes three bytes, so "s" starts at byte
  // 5.
  EXPECT_EQ(VoiceGrammar::tokens("it\u2019s"), (std::vector<Token>{{"it", 0, 2}, {"s", 5, 6}}));
  // A combining mark belongs to its letter; an emoji separates words.
  EXPECT_EQ(VoiceGrammar::tokens("Cafe\u0301\U0001F600x"),
            (std::vector<Token>{{"cafe\u0301", 0, 6}, {"x", 10, 11}}));
  // Empty input yields no tokens at all, not a single empty token.
  EXPECT_TRUE(VoiceGrammar::tokens("").empty());
}

TEST(VoiceGrammar, CountsWakeWords) {
  // Counting ignores case and includes the split form and the possessive or plural form, so "qui
  // bo" and "Quibos" each count once; a lone "qui" and "quib o" do not count.
  EXPECT_EQ(VoiceGrammar::wakeWordCount("quibo quibo qui bo"), 3U);
  EXPECT_EQ(VoiceGrammar::wakeWordCount("qui"), 0U);
  EXPECT_EQ(VoiceGrammar::wakeWordCount(""), 0U);
  EXPECT_EQ(VoiceGrammar::wakeWordCount("qui bo a coffee, Quibos"), 2U);
  EXPECT_TRUE(VoiceGrammar::containsWakeWord("Hey QUIBO"));
  EXPECT_FALSE(VoiceGrammar::containsWakeWord("quib o"));
}

TEST(VoiceGrammar, NoteKeepsTheSpeakersCaseAcrossLineBreaks) {
  // Leading spaces and trailing line breaks are trimmed, while the speaker's capitals are kept.
  EXPECT_EQ(VoiceGrammar::match("quibo  The LOGIN screen\n\n", true, false, false),
            std::optional<Match>(Note{"The LOGIN screen"}));
}

}  // namespace
}  // namespace Kestrel::VoiceGrammarTests
