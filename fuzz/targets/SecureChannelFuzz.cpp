// The payloads of frames that open on a secure channel, as a phone could
// make them once it holds the pairing's key: each record of the input is
// sealed under a counter the input picks (so replays and skips happen too)
// and opened by the Mac's channel, which decodes the payload and reassembles
// chunks. The record format: one byte for the counter step, one for the
// length, then that many payload bytes.

#include <memory>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Pairing/RelaySealer.hpp"
#include "KestrelProtocol/Pairing/SecureChannel.hpp"

KESTREL_FUZZ_TARGET(SecureChannel) {
  using namespace Kestrel;
  static const LANSecret secret{"AAECAwQFBgcICQoLDA0ODw", std::string(32, 'k'), "c2Vzc2lvbi0x"};
  static const auto cipher = std::make_shared<const ChaChaPolyFrameCipher>(secret.key);
  static const RelaySealer phone{secret.pairID, RelayDirection::deviceToMac, cipher,
                                 RelayAADContext::lan(secret.session)};
  SecureChannel mac(secret, SecureChannel::Side::mac, cipher);
  std::int64_t counter = 0;
  std::size_t fed = 0;
  std::size_t at = 0;
  while (at + 2 <= data.size()) {
    // Steps from -8 to 247: most go up, some repeat or go back.
    counter += static_cast<unsigned char>(data[at]) - 8;
    const std::size_t length = static_cast<unsigned char>(data[at + 1]);
    const std::string payload(data.substr(at + 2, length));
    at += 2 + length;
    fed += payload.size();
    const std::int64_t before = mac.lastReceived();
    try {
      const std::optional<std::string> whole = mac.open(phone.seal(payload, counter));
      if (mac.lastReceived() != counter) Fuzz::fail("an opened frame did not take its counter");
      if (whole && whole->size() > fed) Fuzz::fail("a message came out longer than what went in");
      if (whole && !payload.empty() && payload[0] == '\0' && *whole != payload.substr(1)) {
        Fuzz::fail("a whole message came out changed");
      }
    } catch (const RelayError& error) {
      if (error.kind() == RelayError::Kind::replayed && mac.lastReceived() != before) {
        Fuzz::fail("a replayed frame moved the counter");
      }
      if (error.kind() != RelayError::Kind::replayed && error.kind() != RelayError::Kind::malformed) {
        Fuzz::fail("a frame of the channel's own key did not open");
      }
    }
  }
}
