#pragma once
// Texts written into POSIX shell command lines. A single-quoted word is
// taken by the shell exactly as it stands, whatever it holds, so any outside
// text placed in a command line goes through here.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::ShellText {

// One single-quoted word; each "'" inside is written "'\''" (close, an
// escaped quote, reopen). The empty text gives "''".
inline std::string singleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

// Whether `word` is not empty and holds only ASCII letters, digits and the
// characters of `punctuation`: such a word needs no quotes.
inline bool isBareWord(std::string_view word, std::string_view punctuation) {
  return !word.empty() && std::all_of(word.begin(), word.end(), [&](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           punctuation.find(c) != std::string_view::npos;
  });
}

// The words joined by one space, each bare when `isBareWord` allows it with
// `punctuation`, else single-quoted.
inline std::string joinedWords(const std::vector<std::string>& words, std::string_view punctuation) {
  std::string line;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) line += ' ';
    line += isBareWord(words[i], punctuation) ? words[i] : singleQuoted(words[i]);
  }
  return line;
}

}  // namespace Kestrel::ShellText
