// An encrypted frame as it arrives from a phone, opened under a known
// pairing; what opens is read as a payload and fed to the reassembler. The
// first byte picks the link (local with a session, or the relay).

#include <memory>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/ChunkReassembler.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Pairing/RelayOpener.hpp"
#include "KestrelProtocol/Pairing/RelayPayload.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel::RelayFrameFuzz {
namespace {

// The pairing of the cross-checked frame fixture, so that its frames (the
// seeds) open.
std::string sharedKey() {
  const std::string hex = "5084b3fc1e5438cc872c3c56becca6e8df282a3447964ee10d77145aa61137b0";
  std::string key;
  for (std::size_t i = 0; i < hex.size(); i += 2) key.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return key;
}

}  // namespace
}  // namespace Kestrel::RelayFrameFuzz

KESTREL_FUZZ_TARGET(RelayFrame) {
  using namespace Kestrel;
  if (data.empty()) return;
  static const auto cipher = std::make_shared<const ChaChaPolyFrameCipher>(RelayFrameFuzz::sharedKey());
  RelayOpener opener{.pairID = "AAECAwQFBgcICQoLDA0ODw",
                     .direction = RelayDirection::deviceToMac,
                     .cipher = cipher,
                     .lastCounter = 0,
                     .context = data[0] % 2 == 0 ? RelayAADContext::lan("c2Vzc2lvbi0x") : RelayAADContext::relay()};
  std::string plaintext;
  try {
    plaintext = opener.open(KestrelJSON::decode(data.substr(1)));
  } catch (const DecodingError&) {
    return;
  } catch (const RelayError&) {
    if (opener.lastCounter != 0) Fuzz::fail("a refused frame moved the counter");
    return;
  }
  try {
    const RelayPayload payload = RelayPayload::decode(plaintext);
    if (const auto* chunk = std::get_if<RelayPayload::Chunk>(&payload.value)) {
      ChunkReassembler reassembler;
      (void)reassembler.receive(chunk->messageId, chunk->index, chunk->count, chunk->data);
    }
  } catch (const RelayError&) {
  }
}
