// Bytes a phone sends before its connection is approved, read as the Mac's
// host reads them: the type the gate looks at, then the pairing message.
// Whatever decodes writes out and reads back as the same message, and
// carries the type the gate saw.

#include <optional>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Pairing/PairingMessage.hpp"
#include "KestrelProtocol/Pairing/SecureChannel.hpp"

KESTREL_FUZZ_TARGET(PairingMessage) {
  using namespace Kestrel;
  const std::optional<std::string> type = SecureChannel::plaintextType(data);
  if (type && data.size() > SecureChannel::maxPlaintextFrameBytes) Fuzz::fail("an oversized frame was read");
  const std::optional<PairingMessage> message = PairingMessage::decode(data);
  if (!message) return;
  if (data.size() > PairingMessage::maxBytes) Fuzz::fail("an oversized message decoded");
  if (!type || *type != message->type()) Fuzz::fail("the gate saw another type than the message has");
  const std::string written = message->encoded();
  if (written.empty()) Fuzz::fail("a decoded message cannot be written");
  const std::optional<PairingMessage> back = PairingMessage::decode(written);
  if (!back || !(*back == *message) || back->hashValue() != message->hashValue()) {
    Fuzz::fail("a message changed on its way back");
  }
  if (back->encoded() != written) Fuzz::fail("writing is not stable");
}
