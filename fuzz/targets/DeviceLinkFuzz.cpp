// Frames from a phone on a sealed link. Each record of the input is one
// frame: a first byte of 0 takes the rest of the record as raw bytes (so
// anything at all, forged sealed frames among them), any other first byte
// has the phone's channel seal the rest as one message. A raw frame passes
// only as itself and only when it is a plain "ping" or "pong"; a frame the
// phone sealed always comes out whole, since a frame that fails to open
// leaves the channel as it was.
// Records are separated by a fixed marker.

#include <algorithm>
#include <memory>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Phones/DeviceLink.hpp"
#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

KESTREL_FUZZ_TARGET(DeviceLink) {
  using namespace Kestrel;
  using Verdict = DeviceLink::Inbound::Verdict;
  static const LANSecret secret{"AAECAwQFBgcICQoLDA0ODw", std::string(32, 'k'), "c2Vzc2lvbi0x"};
  static const auto makeCipher = [](std::string_view key) -> std::shared_ptr<const FrameCipher> {
    return std::make_shared<const ChaChaPolyFrameCipher>(key);
  };
  constexpr std::string_view marker = "\xF0\x9F\x94\x97";
  DeviceLink link;
  link.approved(secret, DeviceRoute::usb, makeCipher);
  if (!link.isSealed()) Fuzz::fail("a USB link with a secret stayed unsealed");
  SecureChannel phone(secret, SecureChannel::Side::device, makeCipher(secret.key));
  std::size_t start = 0;
  while (start < data.size()) {
    const std::size_t end = std::min(data.find(marker, start), data.size());
    const std::string_view record = data.substr(start, end - start);
    start = end + marker.size();
    if (record.empty()) continue;
    const std::string_view body = record.substr(1);
    if (record[0] == '\0') {
      const DeviceLink::Inbound verdict = link.inbound(body);
      if (verdict.verdict != Verdict::messages) continue;
      // A forged sealed frame cannot open: the only messages are the frame
      // itself, when it travels plain.
      const auto type = SecureChannel::plaintextType(body);
      if (verdict.messages.size() != 1 || verdict.messages.front() != body || !type ||
          (*type != "ping" && *type != "pong")) {
        Fuzz::fail("a raw frame passed that is not a plain ping or pong");
      }
      continue;
    }
    const std::vector<WireMessage> frames = phone.seal(body, "fuzz");
    const DeviceLink::Inbound verdict = link.inbound(KestrelJSON::encode(frames.front()));
    if (verdict.verdict != Verdict::messages || verdict.messages.size() != 1 || verdict.messages.front() != body) {
      Fuzz::fail("a frame the phone sealed did not come out whole");
    }
  }
}
