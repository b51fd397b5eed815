#pragma once
// The authenticated cipher every frame passes through. Implementations are
// immutable once built, so one may serve several sealers and openers.

#include <cstddef>
#include <string>
#include <string_view>

namespace Kestrel {

class FrameCipher {
 public:
  // Frames carry nonces of this length.
  static constexpr std::size_t nonceLength = 12;

  virtual ~FrameCipher() = default;

  // The ciphertext (as long as the plaintext) followed by the 16-byte tag.
  virtual std::string seal(std::string_view plaintext, std::string_view nonce, std::string_view aad) const = 0;
  // Takes the box whole, so that it can be opened where it lies.
  virtual std::string open(std::string box, std::string_view nonce, std::string_view aad) const = 0;
  // 12 fresh random bytes.
  virtual std::string randomNonce() const = 0;
};

}  // namespace Kestrel
