#pragma once
// How pairing turns the two exchanged public keys into the pairing's shared
// key.

#include <string>
#include <string_view>

namespace Kestrel {

class PairingKeyAgreement {
 public:
  virtual ~PairingKeyAgreement() = default;

  // The raw 32-byte public key of the key pair held.
  virtual std::string publicKey() const = 0;
  // The 32-byte shared key of this pairing; both sides get the same from
  // each other's public keys and the same pair id.
  virtual std::string sharedKey(std::string_view peerPublicKey, std::string_view pairID) const = 0;
};

}  // namespace Kestrel
