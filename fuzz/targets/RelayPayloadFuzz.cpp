// The payload inside an opened frame: a whole message or one chunk. What
// decodes encodes back to the same bytes, and a run of chunks never makes
// the reassembler hold more than its limits allow.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Pairing/ChunkReassembler.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Pairing/RelayPayload.hpp"

KESTREL_FUZZ_TARGET(RelayPayload) {
  using namespace Kestrel;
  // Several payloads in one input, separated by a fixed marker, go through
  // one reassembler in order.
  constexpr std::string_view marker = "\xF0\x9F\xA7\xA9";
  ChunkReassembler reassembler;
  std::size_t start = 0;
  while (start <= data.size()) {
    const std::size_t end = std::min(data.find(marker, start), data.size());
    const std::string bytes(data.substr(start, end - start));
    start = end + marker.size();
    RelayPayload payload;
    try {
      payload = RelayPayload::decode(bytes);
    } catch (const RelayError&) {
      continue;
    }
    if (payload.encoded() != bytes) Fuzz::fail("a decoded payload encodes to other bytes");
    if (const auto* chunk = std::get_if<RelayPayload::Chunk>(&payload.value)) {
      (void)reassembler.receive(chunk->messageId, chunk->index, chunk->count, chunk->data);
      if (reassembler.partialCount() > ChunkReassembler::maxPartial) Fuzz::fail("too many messages in progress");
    }
  }
}
