/*
 * Fills buffers from OpenSSL's RAND_bytes; uint64 and bytes are built on fill, which fills in
 * pieces of at most INT_MAX bytes and throws if any piece fails.
 */
#include "KestrelProtocol/Support/SecureRandom.hpp"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace Kestrel::SecureRandom {

void fill(void* buffer, std::size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    // RAND_bytes takes an int count, so a larger request is split into INT_MAX-sized pieces.
    const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    if (RAND_bytes(out, chunk) != 1) throw std::runtime_error("The system's secure random source is unavailable.");
    out += chunk;
    count -= static_cast<std::size_t>(chunk);
  }
}

std::uint64_t uint64() {
  std::uint64_t value = 0;
  // The integer's bytes are filled in place, so every bit is random.
  fill(&value, sizeof value);
  return value;
}

std::string bytes(std::size_t count) {
  std::string out(count, '\0');
  fill(out.data(), count);
  return out;
}

}  // namespace Kestrel::SecureRandom
