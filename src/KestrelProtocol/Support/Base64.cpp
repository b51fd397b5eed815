/*
 * Encodes bytes to standard padded base64 and decodes it back, rejecting anything that is not in
 * strict form. Encoding maps each three bytes to four alphabet characters and pads a short tail
 * with '='. Decoding uses a 256-entry table built at compile time from the same alphabet, where -1
 * marks every byte that is not a base64 character.
 */
#include "KestrelProtocol/Support/Base64.hpp"

#include <array>
#include <cstdint>

namespace Kestrel::Base64 {
namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<std::int8_t, 256> decodeTable = [] {
  std::array<std::int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
  return table;
}();

}  // namespace

std::string encode(std::string_view bytes) {
  // Written into a presized buffer: appending character by character keeps
  // the string's size checks in the loop and runs several times slower.
  std::string out((bytes.size() + 2) / 3 * 4, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  char* write = out.data();
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = (std::uint32_t{in[i]} << 16) | (std::uint32_t{in[i + 1]} << 8) | in[i + 2];
    write[0] = alphabet[(n >> 18) & 63];
    write[1] = alphabet[(n >> 12) & 63];
    write[2] = alphabet[(n >> 6) & 63];
    write[3] = alphabet[n & 63];
    write += 4;
  }
  // One or two bytes may be left. Example: "Ma" leaves rest 2, n is 0x4D6100 and the indexes are
  // 19, 22 and 4, so the tail is "TWE=" in the (2 + 2) / 3 * 4 = 4 characters presized above.
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{in[i]} << 16;
    if (rest == 2) n |= std::uint32_t{in[i + 1]} << 8;
    write[0] = alphabet[(n >> 18) & 63];
    write[1] = alphabet[(n >> 12) & 63];
    write[2] = rest == 2 ? alphabet[(n >> 6) & 63] : '=';
    write[3] = '=';
  }
  return out;
}

std::optional<std::string> decodeStrict(std::string_view text) {
  // With the length a multiple of four, every group read below has all four characters.
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::string();
  // Padding is counted only from the last one or two characters; an '=' anywhere else maps to -1
  // in the table and fails its group. Example: "TWE=" gives padding 1 and an output of 4 / 4 * 3 -
  // 1 = 2 bytes.
  const std::size_t padding = text.back() != '=' ? 0 : text[text.size() - 2] == '=' ? 2 : 1;
  std::string out(text.size() / 4 * 3 - padding, '\0');
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  char* write = out.data();
  const std::size_t groups = text.size() / 4;
  // Whole groups first; the last one may carry padding.
  for (std::size_t g = 0; g + 1 < groups; ++g, in += 4) {
    const int a = decodeTable[in[0]], b = decodeTable[in[1]], c = decodeTable[in[2]], d = decodeTable[in[3]];
    // Valid values run from 0 to 63, so the OR of the four is negative exactly when one of them is
    // -1.
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t n = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                            (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
    *write++ = static_cast<char>(n >> 16);
    *write++ = static_cast<char>((n >> 8) & 0xFF);
    *write++ = static_cast<char>(n & 0xFF);
  }
  const int a = decodeTable[in[0]], b = decodeTable[in[1]];
  // Padded positions count as zero and are never looked up, and the bytes they would give are not
  // written.
  const int c = padding >= 2 ? 0 : decodeTable[in[2]];
  const int d = padding >= 1 ? 0 : decodeTable[in[3]];
  if ((a | b | c | d) < 0) return std::nullopt;
  const std::uint32_t n = (static_cast<std::uint32_t>(a) << 18) | (static_cast<std::uint32_t>(b) << 12) |
                          (static_cast<std::uint32_t>(c) << 6) | static_cast<std::uint32_t>(d);
  *write++ = static_cast<char>(n >> 16);
  if (padding < 2) *write++ = static_cast<char>((n >> 8) & 0xFF);
  if (padding < 1) *write++ = static_cast<char>(n & 0xFF);
  return out;
}

}  // namespace Kestrel::Base64
