#pragma once
// A failure of the cryptography library itself: a nonce or key of the wrong
// length, a key it refuses, a tag that does not match. Its text never holds
// key material.

#include <stdexcept>
#include <string>

namespace Kestrel {

class CryptoError : public std::runtime_error {
 public:
  explicit CryptoError(const std::string& sentence) : std::runtime_error(sentence) {}
};

}  // namespace Kestrel
