/*
 * Seals under a fresh random nonce and the same associated data RelayOpener rebuilds, then
 * base64-encodes the nonce and the box into the frame.
 */
#include "KestrelProtocol/Pairing/RelaySealer.hpp"

#include "KestrelProtocol/Support/Base64.hpp"

namespace Kestrel {

WireMessage RelaySealer::seal(std::string_view plaintext, std::int64_t counter) const {
  const std::string nonce = cipher->randomNonce();
  const std::string box = cipher->seal(plaintext, nonce, RelayAAD::make(pairID, counter, direction, context));
  return WireMessage{WireMessage::EncryptedFrame{pairID, counter, Base64::encode(nonce), Base64::encode(box)}};
}

}  // namespace Kestrel
