#pragma once
// Texts written one after another with a separator between them.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::SeparatedText {

inline std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::size_t size = 0;
  for (const std::string& part : parts) size += part.size() + separator.size();
  std::string out;
  out.reserve(size);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The pieces between separators, in order: a text ending in the separator
// gives a last, empty piece, so `joined` of the pieces gives the text back.
inline std::vector<std::string> pieces(std::string_view text, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace Kestrel::SeparatedText
