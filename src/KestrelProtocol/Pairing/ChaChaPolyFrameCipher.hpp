#pragma once
// ChaCha20-Poly1305 (RFC 8439) with a 32-byte key and 12-byte nonces. The key
// is never printed: the type has no output operator, and no error text holds
// it.

#include <cstddef>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/FrameCipher.hpp"

namespace Kestrel {

class ChaChaPolyFrameCipher final : public FrameCipher {
 public:
  static constexpr std::size_t keyLength = 32;
  static constexpr std::size_t tagLength = 16;

  // Throws RelayError::malformed unless the key is 32 bytes.
  explicit ChaChaPolyFrameCipher(std::string_view key);

  const std::string& keyData() const noexcept { return keyData_; }

  // Throws CryptoError for a nonce that is not 12 bytes.
  std::string seal(std::string_view plaintext, std::string_view nonce, std::string_view aad) const override;
  // Throws RelayError::authenticationFailed for a box under 16 bytes, before
  // any cryptography; CryptoError for a wrong nonce length or a tag that does
  // not match.
  std::string open(std::string box, std::string_view nonce, std::string_view aad) const override;
  std::string randomNonce() const override;

 private:
  std::string keyData_;
};

}  // namespace Kestrel
