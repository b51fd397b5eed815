#pragma once
// The system's cryptographically secure random source.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Kestrel::SecureRandom {

// Throws std::runtime_error only when the system has no random source at all.
void fill(void* buffer, std::size_t count);
std::uint64_t uint64();
std::string bytes(std::size_t count);

}  // namespace Kestrel::SecureRandom
