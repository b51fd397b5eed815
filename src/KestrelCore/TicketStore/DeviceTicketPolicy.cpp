#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::DeviceTicketPolicy {
namespace {

// Characters that hide or reorder text, or that a terminal or log would act on.
constexpr bool isDropped(char32_t c) {
  return c <= 0x08 || (c >= 0x0B && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0x200B ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

}  // namespace

std::string clean(std::string_view text, std::size_t max, bool multiline) {
  std::string kept;
  kept.reserve(text.size());
  // Decoding by scalar reads each ill-formed sequence as one U+FFFD, which is
  // exactly what scrubbing would give, so no invalid byte is ever copied.
  std::size_t index = 0;
  while (index < text.size()) {
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    if (c == U'\t' || c == U'\n') {
      kept.push_back(multiline ? static_cast<char>(c) : ' ');
    } else if (!isDropped(c)) {
      UnicodeText::appendUTF8(kept, c);
    }
  }
  // Clusters are counted after the drops: a removed character can join or
  // split its neighbours (a carriage return no longer pairs with a line feed).
  const std::string_view prefix = UnicodeText::graphemePrefix(kept, max);
  if (prefix.size() == kept.size()) return kept;
  std::string clamped(prefix);
  clamped += "\u2026";
  return clamped;
}

std::string newID(Date now) { return Ticket::makeID(now); }

}  // namespace Kestrel::DeviceTicketPolicy
