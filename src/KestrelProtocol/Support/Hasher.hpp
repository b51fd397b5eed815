#pragma once
// Order-dependent combination of 64-bit values into one hash. Hashes live only
// in memory; nothing stores or sends them.

#include <cstddef>
#include <cstdint>

namespace Kestrel {

class Hasher {
 public:
  static constexpr std::uint64_t mix(std::uint64_t x) noexcept {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
  }

  constexpr void combine(std::uint64_t value) noexcept { state_ = mix(state_ ^ (value + 0x9e3779b97f4a7c15ULL)); }
  constexpr std::size_t finish() const noexcept { return static_cast<std::size_t>(mix(state_)); }

 private:
  std::uint64_t state_ = 0x6a09e667f3bcc908ULL;
};

}  // namespace Kestrel
