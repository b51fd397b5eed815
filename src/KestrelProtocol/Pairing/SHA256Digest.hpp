#pragma once
// SHA-256 over bytes. Byte strings travel as std::string here, as Base64 and
// SecureRandom hand them.

#include <cstddef>
#include <string>
#include <string_view>

namespace Kestrel::SHA256Digest {

inline constexpr std::size_t length = 32;

// The 32-byte digest.
std::string hash(std::string_view bytes);

}  // namespace Kestrel::SHA256Digest
