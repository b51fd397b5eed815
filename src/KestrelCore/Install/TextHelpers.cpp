/*
 * Implements the byte-offset line helpers and the message builders. Out-of-range offsets are
 * clamped or passed through rather than treated as errors. Both refusal sentences name their paths
 * through joinedList.
 */
#include "KestrelCore/Install/TextHelpers.hpp"

#include <algorithm>

#include "KestrelProtocol/Support/ShellText.hpp"

namespace Kestrel {

std::size_t lineStart(std::string_view bytes, std::size_t offset) noexcept {
  const std::size_t at = std::min(offset, bytes.size());
  // Searching from at - 1 keeps a line feed at the offset itself on the line it ends, and offset 0
  // has no earlier byte. Example: in "ab\ncd", offset 3 finds the feed at 2 and gives 3, while
  // offset 2 finds none before it and gives 0.
  const std::size_t feed = at == 0 ? std::string_view::npos : bytes.rfind('\n', at - 1);
  return feed == std::string_view::npos ? 0 : feed + 1;
}

std::size_t nextLineStart(std::string_view bytes, std::size_t offset) noexcept {
  // An offset at or past the end comes back unchanged rather than clamped, unlike lineStart.
  if (offset >= bytes.size()) return offset;
  const std::size_t feed = bytes.find('\n', offset);
  return feed == std::string_view::npos ? bytes.size() : feed + 1;
}

bool isBlankRange(std::string_view bytes, std::size_t start, std::size_t end) noexcept {
  if (start >= end) return true;
  // end is clamped to the text's size, so a range that runs past the text checks only the bytes
  // that exist.
  return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(std::min(end, bytes.size())),
                     [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string indentationAt(std::string_view bytes, std::size_t offset) {
  const std::size_t start = lineStart(bytes, offset);
  std::size_t end = start;
  while (end < bytes.size() && (bytes[end] == ' ' || bytes[end] == '\t')) ++end;
  return std::string(bytes.substr(start, end - start));
}

std::string shellQuoted(const std::vector<std::string>& words) {
  return ShellText::joinedWords(words, "-_./:=@^%+,");
}

std::string_view trimmedSpacesAndTabs(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  // Once some byte is not blank, find_last_not_of finds one too, so the length is at least 1.
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string joinedList(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  std::string joined = texts.front();
  for (std::size_t i = 1; i < texts.size(); ++i) {
    // The last text is joined by " and " and every earlier one by ", ", with no comma before
    // "and".
    joined += i + 1 == texts.size() ? " and " : ", ";
    joined += texts[i];
  }
  return joined;
}

std::string outsideProjectSentence(const std::vector<std::string>& paths) {
  return "QUIBO won't change " + joinedList(paths) + " because " + (paths.size() == 1 ? "it lies" : "they lie") +
         " outside the project folder.";
}

std::string outsideLinkSentence(const std::vector<std::string>& paths, std::string_view link) {
  // "it" is used only when exactly one path is named and that path is the link itself; otherwise
  // the link is named.
  const bool itself = paths.size() == 1 && paths.front() == link;
  return "QUIBO won't change " + joinedList(paths) + " because " + (itself ? std::string("it") : std::string(link)) +
         " is a link that leads outside the project folder.";
}

}  // namespace Kestrel
