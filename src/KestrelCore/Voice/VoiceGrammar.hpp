#pragma once
// Spoken commands. The host transcribes speech from the Mac's microphone or a
// phone and hands each transcript here; a transcript becomes at most one
// command: clip the last seconds, start or stop a recording, or a spoken
// note. Pure functions: the same transcript and flags always give the same
// answer, and the work is linear in the transcript's length.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Kestrel::VoiceGrammar {

inline constexpr std::int64_t defaultSeconds = 30;
inline constexpr std::int64_t minSeconds = 5;
inline constexpr std::int64_t maxSeconds = 60;

struct Clip {
  std::int64_t seconds = defaultSeconds;
  std::optional<std::string> note;
  bool operator==(const Clip&) const = default;
};
struct Record {
  bool start = true;
  bool operator==(const Record&) const = default;
};
struct Note {
  std::string text;
  bool operator==(const Note&) const = default;
};
using Match = std::variant<Clip, Record, Note>;

// One word: its user-perceived characters lower-cased without ASCII
// apostrophes, and its byte range in the transcript, so that a note cut by
// these bounds keeps the speaker's case and punctuation.
struct Token {
  std::string word;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Token&) const = default;
};

std::vector<Token> tokens(std::string_view transcript);

std::optional<Match> match(std::string_view transcript, bool requireWakeWord, bool overlayOpen, bool recording);

std::size_t wakeWordCount(std::string_view transcript);
bool containsWakeWord(std::string_view transcript);

}  // namespace Kestrel::VoiceGrammar
