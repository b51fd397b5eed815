#pragma once
// How the process tools' listings are cut up: lines at line feeds, fields at
// single spaces with runs of spaces between leading fields, and numbers as
// plain signed decimals. Shared by the listing parsers of this folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace Kestrel::ListingFields {

// Calls `each` with every non-empty line, in order.
template <class Each>
void forEachLine(std::string_view text, Each&& each) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) each(text.substr(start, end - start));
    start = end + 1;
  }
}

// Splits `line` at spaces into at most `count` fields, skipping empty ones;
// the last field is the rest of the line after the one space that ends the
// field before it, further spaces kept. Returns how many fields were found.
std::size_t split(std::string_view line, std::string_view* fields, std::size_t count) noexcept;

// An optional sign and decimal digits that fit in 64 bits, nothing else.
std::optional<std::int64_t> decimal(std::string_view text) noexcept;

}  // namespace Kestrel::ListingFields
