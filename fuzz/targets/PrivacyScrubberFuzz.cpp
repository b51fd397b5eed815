// Free text a helper or the Mac hands to the scrubber. The first byte picks
// the limit (some negative); the text runs to the first NUL, and each NUL
// after it starts a private string.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(PrivacyScrubber) {
  using namespace Kestrel;
  if (data.empty()) return;
  const std::int64_t limit = static_cast<std::int64_t>(static_cast<unsigned char>(data[0])) - 8;
  data.remove_prefix(1);
  const std::size_t end = std::min(data.find('\0'), data.size());
  const std::string_view text = data.substr(0, end);
  std::vector<std::string> privateStrings;
  for (std::size_t start = end; start < data.size();) {
    const std::size_t next = std::min(data.find('\0', start + 1), data.size());
    privateStrings.emplace_back(data.substr(start + 1, next - start - 1));
    start = next;
  }

  const std::string scrubbed = PrivacyScrubber::message(text, privateStrings, limit);
  if (!UnicodeText::isValidUTF8(scrubbed)) Fuzz::fail("a scrubbed message is not valid UTF-8");
  const std::size_t characters = UnicodeText::graphemeCount(scrubbed);
  if (characters > static_cast<std::size_t>(std::max<std::int64_t>(limit, 2))) Fuzz::fail("a message is over its limit");
  // The limit only cuts: the whole result, cut to the limit, is the same.
  const std::string whole = PrivacyScrubber::message(text, privateStrings, INT64_MAX);
  const std::size_t bound = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  const std::string cut =
      UnicodeText::graphemeCount(whole) <= bound
          ? whole
          : std::string(UnicodeText::graphemePrefix(whole, std::max<std::size_t>(bound, 2) - 1)) + "\u2026";
  if (cut != scrubbed) Fuzz::fail("a limit changed more than the length");
  for (char c : scrubbed) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) Fuzz::fail("a control character survived");
  }

  // The short fields give ASCII in their shapes, or nothing.
  const auto checkShort = [](const std::optional<std::string>& value, std::size_t maxLength) {
    if (value && (value->empty() || value->size() > maxLength || !UnicodeText::isASCII(*value))) {
      Fuzz::fail("a short field is out of shape");
    }
  };
  checkShort(PrivacyScrubber::identifier(text, true), 40);
  checkShort(PrivacyScrubber::identifier(text, false), 40);
  checkShort(PrivacyScrubber::code(text), 40);
  checkShort(PrivacyScrubber::version(text), 24);
  checkShort(PrivacyScrubber::errorDomain(text), 64);
}
