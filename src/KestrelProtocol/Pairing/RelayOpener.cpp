/*
 * Opens one received frame after the cheap checks, so the cipher runs only on a frame of this
 * pairing that carries a new counter.
 */
#include "KestrelProtocol/Pairing/RelayOpener.hpp"

#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/Base64.hpp"

namespace Kestrel {

std::string RelayOpener::open(const WireMessage& message) {
  const auto* frame = std::get_if<WireMessage::EncryptedFrame>(&message.value);
  if (frame == nullptr) throw RelayError::notEncryptedFrame();
  // Exact bytes: the pair id enters the associated data as it stands.
  if (std::string_view(frame->pairID) != std::string_view(pairID)) throw RelayError::wrongPair();
  // With lastCounter at 5, counters of 5 and below fail; 9 opens, and after it 6 to 8 never will.
  if (frame->counter <= lastCounter) throw RelayError::replayed(frame->counter);
  const auto nonce = Base64::decodeStrict(frame->nonce);
  if (!nonce || nonce->size() != FrameCipher::nonceLength) throw RelayError::badEncoding();
  auto box = Base64::decodeStrict(frame->box);
  if (!box) throw RelayError::badEncoding();
  std::string plaintext;
  try {
    plaintext = cipher->open(std::move(*box), *nonce, RelayAAD::make(frame->pairID, frame->counter, direction, context));
  } catch (...) {
    throw RelayError::authenticationFailed();
  }
  // Raised only after the box opened, so a frame that fails to authenticate cannot raise the floor
  // for later frames.
  lastCounter = frame->counter;
  return plaintext;
}

}  // namespace Kestrel
