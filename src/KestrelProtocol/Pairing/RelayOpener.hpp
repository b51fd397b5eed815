#pragma once
// Opens the encrypted frames of one pairing, direction and link, refusing
// replays: a frame opens only when its counter is above every counter
// accepted before. Counters may skip.

#include <cstdint>
#include <memory>
#include <string>

#include "KestrelProtocol/Pairing/FrameCipher.hpp"
#include "KestrelProtocol/Pairing/RelayAAD.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel {

struct RelayOpener {
  std::string pairID;
  RelayDirection direction = RelayDirection::deviceToMac;  // the direction this side receives from
  std::shared_ptr<const FrameCipher> cipher;
  std::int64_t lastCounter = 0;  // the highest counter accepted; rises only through `open`
  RelayAADContext context;

  // The plaintext. Throws RelayError, checking in this order: not a frame
  // (notEncryptedFrame), another pair id (wrongPair), a counter not above
  // lastCounter (replayed), a nonce or box that is not strict base64 or a
  // nonce not of 12 bytes (badEncoding), then any failure to open
  // (authenticationFailed). lastCounter moves only on success.
  std::string open(const WireMessage& message);
};

}  // namespace Kestrel
