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

}  // namespace Kestrel::SeparatedText
