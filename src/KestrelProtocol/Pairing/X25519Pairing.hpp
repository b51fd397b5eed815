#pragma once
// X25519 (RFC 7748) followed by HKDF-SHA256: the shared key is HKDF of the
// agreed secret, salted with the pair id and labelled with the relay label.
// Key bytes are never printed: the type has no output operator, and no error
// text holds them.

#include <cstddef>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/PairingKeyAgreement.hpp"

namespace Kestrel {

class X25519Pairing final : public PairingKeyAgreement {
 public:
  static constexpr std::size_t keyLength = 32;

  // A new random key pair.
  X25519Pairing();
  // Restores a key pair from its raw private key; throws CryptoError for
  // bytes that are not one (any length but 32).
  explicit X25519Pairing(std::string_view privateKeyData);

  // The raw private key, for the caller that keeps the pairing.
  const std::string& privateKeyData() const noexcept { return privateKeyData_; }

  std::string publicKey() const override { return publicKey_; }
  // Throws CryptoError for a peer key of another length than 32 bytes, or an
  // agreement the library refuses (a low-order key gives an all-zero secret).
  std::string sharedKey(std::string_view peerPublicKey, std::string_view pairID) const override;

 private:
  std::string privateKeyData_;
  std::string publicKey_;
};

}  // namespace Kestrel
