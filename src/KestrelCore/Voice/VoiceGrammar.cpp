/*
 * Parses a speech transcript into a clip with a length and optional note, a start or stop of
 * recording, or a plain note. tokens() splits the transcript into lowercase words that keep their
 * byte offsets, so a note is cut from the original text with its case and punctuation. match()
 * walks the wake words, trying clip and record commands in a short window after each and then a
 * note after a leading one; when no wake word is required it retries clip and record anywhere.
 * Durations come from digits, spoken numbers and units and are clamped to the allowed range.
 */
#include "KestrelCore/Voice/VoiceGrammar.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

#include "KestrelCore/Voice/VoiceText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::VoiceGrammar {
namespace {

using Words = std::vector<Token>;

template <std::size_t N>
bool grammarIsOneOf(std::string_view word, const std::array<std::string_view, N>& list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// After a two-token wake word, a following word from this list marks ordinary speech, so no note
// is taken.
constexpr std::array<std::string_view, 11> ordinaryPhraseWords = {
    "a", "an", "some", "up", "something", "another", "dinner", "lunch", "breakfast", "coffee", "anything"};
// Words that may precede a wake word while it still counts as leading, which a note requires.
constexpr std::array<std::string_view, 5> preambleWords = {"hey", "ok", "okay", "um", "uh"};
// Skipped between the wake word and a note, and at the start of any note or command tail.
constexpr std::array<std::string_view, 11> fillerWords = {"and",    "because", "cause", "so",   "um",  "uh",
                                                          "please", "okay",    "ok",    "like", "well"};
// Allowed before a duration; only the look-back subset lets a bare number count as seconds.
constexpr std::array<std::string_view, 5> leadInWords = {"the", "last", "previous", "past", "for"};
constexpr std::array<std::string_view, 3> lookBackWords = {"last", "previous", "past"};
constexpr std::array<std::string_view, 5> secondUnits = {"second", "seconds", "secs", "sec", "s"};
constexpr std::array<std::string_view, 4> minuteUnits = {"minute", "minutes", "min", "mins"};
constexpr std::array<std::string_view, 2> recordNouns = {"recording", "record"};

struct SpokenNumber {
  std::string_view word;
  std::int64_t value;
};
constexpr std::array<SpokenNumber, 9> ones = {{{"one", 1},
                                               {"two", 2},
                                               {"three", 3},
                                               {"four", 4},
                                               {"five", 5},
                                               {"six", 6},
                                               {"seven", 7},
                                               {"eight", 8},
                                               {"nine", 9}}};
// No words for 13, 14 or 16 to 19; "fourty" is a common misspelling the
// recogniser produces.
constexpr std::array<SpokenNumber, 10> tens = {{{"ten", 10},
                                                {"eleven", 11},
                                                {"twelve", 12},
                                                {"fifteen", 15},
                                                {"twenty", 20},
                                                {"thirty", 30},
                                                {"forty", 40},
                                                {"fourty", 40},
                                                {"fifty", 50},
                                                {"sixty", 60}}};

template <std::size_t N>
std::optional<std::int64_t> spokenValue(std::string_view word, const std::array<SpokenNumber, N>& list) {
  for (const SpokenNumber& entry : list) {
    if (entry.word == word) return entry.value;
  }
  return std::nullopt;
}

// Only ASCII digits pass, so a sign is refused; a value past int64 makes from_chars fail and gives
// none.
std::optional<std::int64_t> decimalValue(std::string_view word) {
  if (word.empty() || !std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

bool wordAt(const Words& words, std::size_t i, std::string_view word) {
  return i < words.size() && words[i].word == word;
}

// The length in tokens of the wake word at i, 0 when there is none.
std::size_t wakeWordLength(const Words& words, std::size_t i) {
  if (i >= words.size()) return 0;
  const std::string_view w = words[i].word;
  // One token for the joined spelling or its plural, two when a split first half is followed by
  // "bo".
  if (w == "quibo" || w == "quibos") return 1;
  if ((w == "qui" || w == "quied") && wordAt(words, i + 1, "bo")) return 2;
  return 0;
}

struct NumberRead {
  std::int64_t value;
  std::size_t next;
};

// Example: "twenty five" reads 25 and advances two tokens; "ten five" reads 10, since only tens
// above 19 take a ones word; "45" reads as digits. The caller keeps i in range.
std::optional<NumberRead> number(const Words& words, std::size_t i) {
  const std::string_view w = words[i].word;
  if (const auto value = decimalValue(w)) return NumberRead{*value, i + 1};
  if (const auto ten = spokenValue(w, tens)) {
    if (*ten > 19 && i + 1 < words.size()) {
      if (const auto one = spokenValue(words[i + 1].word, ones)) return NumberRead{*ten + *one, i + 2};
    }
    return NumberRead{*ten, i + 1};
  }
  if (const auto one = spokenValue(w, ones)) return NumberRead{*one, i + 1};
  return std::nullopt;
}

struct Length {
  std::int64_t seconds;
  std::size_t end;
};

std::int64_t minutesInSeconds(std::int64_t minutes) {
  // Too many minutes to count in seconds is still "longer than a clip".
  if (minutes > std::numeric_limits<std::int64_t>::max() / 60) return maxSeconds;
  return minutes * 60;
}

// Example with needsLookback: "the last 20" skips "the" and "last", sets lookedBack and reads 20
// with no unit as 20 seconds, ending after it; "20" alone gives none, since no look-back word came
// first.
std::optional<Length> duration(const Words& words, std::size_t p, bool needsLookback) {
  if (p >= words.size()) return std::nullopt;
  std::size_t i = p;
  bool lookedBack = false;
  while (i < words.size() && grammarIsOneOf(words[i].word, leadInWords)) {
    lookedBack = lookedBack || grammarIsOneOf(words[i].word, lookBackWords);
    ++i;
  }
  if (i >= words.size()) return std::nullopt;
  if (needsLookback && !lookedBack) return std::nullopt;
  const std::string_view t = words[i].word;
  // A lone "minute" needs a lead-in word before it, as in "last minute".
  if (t == "minute") {
    if (i > p) return Length{60, i + 1};
    return std::nullopt;
  }
  // "half minute" and "half a minute" both give 30 seconds; anything else after "half" gives none.
  if (t == "half") {
    std::size_t next = i + 1;
    if (wordAt(words, next, "a")) ++next;
    if (wordAt(words, next, "minute")) return Length{30, next + 1};
    return std::nullopt;
  }
  if (t == "a" && wordAt(words, i + 1, "minute")) return Length{60, i + 2};
  // Joined forms like "30s" read as seconds; the size check keeps a lone "s" out.
  if (t.size() >= 2 && t.back() == 's') {
    if (const auto value = decimalValue(t.substr(0, t.size() - 1))) return Length{*value, i + 1};
  }
  const auto read = number(words, i);
  if (!read) return std::nullopt;
  if (read->next < words.size()) {
    const std::string_view unit = words[read->next].word;
    if (grammarIsOneOf(unit, secondUnits)) return Length{read->value, read->next + 1};
    if (grammarIsOneOf(unit, minuteUnits)) return Length{minutesInSeconds(read->value), read->next + 1};
  }
  if (lookedBack) return Length{read->value, read->next};
  return std::nullopt;
}

std::int64_t clamped(std::int64_t seconds) { return std::clamp(seconds, minSeconds, maxSeconds); }

// True starts, false stops, none when token k is no record command: "start recording", "record",
// "record this" and "record now" start; "stop", "end" or "finish" before a record noun stop; a
// bare "stop", "stop now", "stop it" or "stop that" stops only while recording.
std::optional<bool> recordCommand(const Words& words, std::size_t k, bool recording) {
  const std::string_view w = words[k].word;
  const bool hasNext = k + 1 < words.size();
  const std::string_view n = hasNext ? std::string_view(words[k + 1].word) : std::string_view();
  const bool nounFollows = hasNext && grammarIsOneOf(n, recordNouns);
  if (w == "start" || w == "begin") return nounFollows ? std::optional(true) : std::nullopt;
  if (w == "record") return (!hasNext || n == "this" || n == "now") ? std::optional(true) : std::nullopt;
  if (w == "stop" || w == "end" || w == "finish") {
    if (nounFollows) return false;
    if (w == "stop" && recording && (!hasNext || n == "now" || n == "it" || n == "that")) return false;
  }
  return std::nullopt;
}

std::size_t skipFillers(const Words& words, std::size_t p) {
  while (p < words.size() && grammarIsOneOf(words[p].word, fillerWords)) ++p;
  return p;
}

// Example: "the kettle boiled, Please." loses the final period, then " Please" in any ASCII case,
// leaving "the kettle boiled,"; the comma stays because punctuation is stripped before "please"
// is.
std::optional<std::string> cleanTail(std::string_view transcript, const Words& words, std::size_t p) {
  const std::size_t from = skipFillers(words, p);
  if (from >= words.size()) return std::nullopt;
  // Token offsets index the original transcript, so the note keeps its case, apostrophes and
  // punctuation.
  const std::string_view rest = transcript.substr(words[from].start);
  std::string text(VoiceText::trimmed(rest));
  if (text.empty()) return std::nullopt;
  while (!text.empty() && (text.back() == '.' || text.back() == ',' || text.back() == ';' || text.back() == '!')) {
    text.pop_back();
  }
  constexpr std::string_view please = " please";
  if (text.size() >= please.size()) {
    const std::string_view tail = std::string_view(text).substr(text.size() - please.size());
    const bool same = std::equal(tail.begin(), tail.end(), please.begin(), [](char a, char b) {
      return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    if (same) text.resize(text.size() - please.size());
  }
  if (text.empty()) return std::nullopt;
  return text;
}

// "clip that" or "clip it" takes a length only after a look-back word, else the default length
// with the rest as note; plain "clip" needs a length right after it. Example: "clip that last 20"
// gives 20 seconds, clamped.
std::optional<Match> clipCommand(std::string_view transcript, const Words& words, std::size_t k) {
  if (words[k].word != "clip" || k + 1 >= words.size()) return std::nullopt;
  const std::string_view next = words[k + 1].word;
  if (next == "that" || next == "it") {
    if (const auto length = duration(words, k + 2, true)) {
      return Clip{clamped(length->seconds), cleanTail(transcript, words, length->end)};
    }
    return Clip{defaultSeconds, cleanTail(transcript, words, k + 2)};
  }
  if (const auto length = duration(words, k + 1, false)) {
    return Clip{clamped(length->seconds), cleanTail(transcript, words, length->end)};
  }
  return std::nullopt;
}

bool isOrdinaryPhrase(const Words& words, std::size_t wakeLength, std::size_t g) {
  return wakeLength == 2 && g < words.size() && grammarIsOneOf(words[g].word, ordinaryPhraseWords);
}

// Only the cluster's first code point is tested; an apostrophe counts so "that's" stays one token.
bool isWordCharacter(std::string_view cluster) {
  std::size_t index = 0;
  const char32_t first = UnicodeText::nextCodePoint(cluster, index);
  return first == U'\'' || UnicodeText::isAlphabetic(first) || UnicodeText::isNumeric(first);
}

}  // namespace

// Runs of word clusters become tokens with byte offsets into the transcript; apostrophes are then
// removed from the lowercase word, so "That's" becomes "thats".
std::vector<Token> tokens(std::string_view transcript) {
  std::vector<Token> out;
  std::size_t offset = 0;
  std::optional<std::size_t> runStart;
  const auto close = [&](std::size_t end) {
    if (!runStart) return;
    std::string word = UnicodeText::lowercased(transcript.substr(*runStart, end - *runStart));
    std::erase(word, '\'');
    out.push_back(Token{std::move(word), *runStart, end});
    runStart.reset();
  };
  for (const std::string_view cluster : UnicodeText::graphemeClusters(transcript)) {
    if (isWordCharacter(cluster)) {
      if (!runStart) runStart = offset;
    } else {
      close(offset);
    }
    offset += cluster.size();
  }
  close(offset);
  return out;
}

// Counts non-overlapping wake words, stepping past a two-token one so its second half is not
// re-read.
std::size_t wakeWordCount(std::string_view transcript) {
  const Words words = tokens(transcript);
  std::size_t count = 0;
  for (std::size_t i = 0; i < words.size();) {
    const std::size_t length = wakeWordLength(words, i);
    if (length == 0) {
      ++i;
    } else {
      ++count;
      i += length;
    }
  }
  return count;
}

bool containsWakeWord(std::string_view transcript) { return wakeWordCount(transcript) > 0; }

std::optional<Match> match(std::string_view transcript, bool requireWakeWord, bool overlayOpen, bool recording) {
  const Words words = tokens(transcript);
  if (words.empty()) return std::nullopt;
  // Precomputed so that every wake word's note test is constant time and a
  // long transcript full of wake words stays linear.
  std::size_t leadingPreamble = 0;
  while (leadingPreamble < words.size() && grammarIsOneOf(words[leadingPreamble].word, preambleWords)) {
    ++leadingPreamble;
  }
  std::optional<std::size_t> lastClip;
  // Only the last "clip" matters: any "clip" at or after a wake word's command position blocks a
  // note there.
  for (std::size_t i = words.size(); i-- > 0;) {
    if (words[i].word == "clip") {
      lastClip = i;
      break;
    }
  }

  for (std::size_t i = 0; i < words.size();) {
    const std::size_t length = wakeWordLength(words, i);
    if (length == 0) {
      ++i;
      continue;
    }
    const std::size_t g = i + length;
    // Commands are tried from the token after the wake word through up to three more. Example: a
    // one-token wake word at 0 gives g = 1 and k from 1 to 4.
    const std::size_t windowEnd = std::min(g + 3, words.size() - 1);
    for (std::size_t k = g; k <= windowEnd && k < words.size(); ++k) {
      if (auto clip = clipCommand(transcript, words, k)) return clip;
      if (const auto start = recordCommand(words, k, recording)) return Record{*start};
    }
    // A note needs the overlay closed, the wake word no later than the leading preamble, no later
    // "clip" and no ordinary phrase.
    if (!overlayOpen && i <= leadingPreamble && !(lastClip && *lastClip >= g) &&
        !isOrdinaryPhrase(words, length, g)) {
      const std::size_t q = skipFillers(words, g);
      // At most one filler between wake word and note, and at least two tokens from q on. Example:
      // a one-token wake word then "buy milk" gives g = q = 1 and size 3, so the note is "buy
      // milk".
      if (q - g <= 1 && words.size() >= q + 2) {
        if (auto text = cleanTail(transcript, words, q)) return Note{std::move(*text)};
      }
    }
    // The search resumes after this wake word, so each wake word is tried once.
    i = g;
  }

  if (requireWakeWord) return std::nullopt;
  for (std::size_t k = 0; k < words.size(); ++k) {
    if (auto clip = clipCommand(transcript, words, k)) return clip;
    // Without a wake word a record command needs a record noun right after it, so a bare "record"
    // or "stop" is ignored here.
    if (k + 1 < words.size() && grammarIsOneOf(words[k + 1].word, recordNouns)) {
      if (const auto start = recordCommand(words, k, recording)) return Record{*start};
    }
  }
  return std::nullopt;
}

}  // namespace Kestrel::VoiceGrammar
