#pragma once
// HKDF with SHA-256 (RFC 5869): extract, then expand to the asked length.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrel::HKDFSHA256 {

// The most the expand step can give: 255 blocks of 32 bytes.
inline constexpr std::int64_t maxLength = 255 * 32;

// `length` bytes. An empty salt is 32 zero bytes. A length of 0 or less, or
// above maxLength (whose block counter would wrap), gives no bytes.
std::string derive(std::string_view ikm, std::string_view salt, std::string_view info, std::int64_t length);

}  // namespace Kestrel::HKDFSHA256
