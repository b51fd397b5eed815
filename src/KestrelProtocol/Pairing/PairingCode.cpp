/*
 * Turns a SHA-256 of the pairing's public inputs into the four-digit code that both devices
 * compute the same way.
 */
#include "KestrelProtocol/Pairing/PairingCode.hpp"

#include <cstdint>

#include "KestrelProtocol/Pairing/PairingLabels.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"

namespace Kestrel::PairingCode {

std::string code(std::string_view macPublicKey, std::string_view devicePublicKey, std::string_view pairID) {
  std::string input;
  input.reserve(PairingLabels::code.size() + pairID.size() + 2 + macPublicKey.size() + devicePublicKey.size());
  input.append(PairingLabels::code).append(1, '|').append(pairID).append(1, '|');
  input.append(macPublicKey).append(devicePublicKey);
  return digits(SHA256Digest::hash(input));
}

std::string digits(std::string_view digest) {
  std::uint32_t number = 0;
  // For example, leading bytes 00 01 86 A0 read as 100000, and 100000 % 10000 = 0 gives 0000.
  for (std::size_t i = 0; i < 4; ++i) {
    const auto byte = i < digest.size() ? static_cast<unsigned char>(digest[i]) : 0u;
    number = (number << 8) | byte;
  }
  number %= 10000;
  std::string text(4, '0');
  // Fills from the right, one digit per pass. Once number reaches 0, the remaining places get '0',
  // so 42 becomes 0042.
  for (std::size_t i = 4; i-- > 0; number /= 10) text[i] = static_cast<char>('0' + number % 10);
  return text;
}

}  // namespace Kestrel::PairingCode
