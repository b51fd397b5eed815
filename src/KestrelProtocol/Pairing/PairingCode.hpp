#pragma once
// The 4-digit code the user compares on the Mac and the phone.

#include <string>
#include <string_view>

namespace Kestrel::PairingCode {

// SHA-256 of the code label, "|", the pair id, "|", then the raw Mac key and
// the raw device key (this order on both sides), read as `digits`.
std::string code(std::string_view macPublicKey, std::string_view devicePublicKey, std::string_view pairID);

// The first four bytes of a digest as one big-endian number, modulo 10000,
// as four digits with leading zeros. Fewer than four bytes read as zeros.
std::string digits(std::string_view digest);

}  // namespace Kestrel::PairingCode
