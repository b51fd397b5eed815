#pragma once
// Lets a host drop the answer of a request that a newer one has overtaken:
// each request takes a token when it starts, and only the newest token's
// answer counts. No lock: a host sharing one value guards it itself.

#include <cstdint>

namespace Kestrel {

struct LatestWins {
  // The token handed out last; 0 means none yet.
  std::uint64_t latest = 0;

  // The next token; after the largest value it wraps to 0.
  std::uint64_t begin() noexcept { return ++latest; }
  bool isCurrent(std::uint64_t token) const noexcept { return token == latest; }

  friend bool operator==(const LatestWins&, const LatestWins&) = default;
};

}  // namespace Kestrel
