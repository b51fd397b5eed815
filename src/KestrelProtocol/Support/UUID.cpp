/*
 * Makes random version 4 UUID texts from SecureRandom bytes, and checks the 8-4-4-4-12 hex text
 * form, both in general and in the exact upper-case form that random() gives.
 */
#include "KestrelProtocol/Support/UUID.hpp"

#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace Kestrel::UUID {

std::string random() {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string bytes = SecureRandom::bytes(16);
  // The high nibble of byte 6 becomes 4; the top two bits of byte 8 become binary 10.
  bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < 16; ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, giving 8-4-4-4-12 hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto byte = static_cast<unsigned char>(bytes[i]);
    out.push_back(hex[byte >> 4]);
    out.push_back(hex[byte & 15]);
  }
  return out;
}

bool isText(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (hyphen ? c != '-' : !hex) return false;
  }
  return true;
}

bool isRandomText(std::string_view text) {
  if (!isText(text)) return false;
  for (char c : text) {
    if (c >= 'a' && c <= 'f') return false;
  }
  const char variant = text[19];
  // Index 14 holds byte 6's high nibble, the version. Index 19 holds byte 8's high nibble, whose
  // top bits 10 allow only 8, 9, A or B.
  return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'A' || variant == 'B');
}

}  // namespace Kestrel::UUID
