/*
 * Hands out the split payloads one at a time, keeping the cursor within `window` of the
 * acknowledged count; ack and connectionLost rewind the cursor.
 */
#include "KestrelProtocol/Pairing/ChunkSender.hpp"

#include <algorithm>

namespace Kestrel {

ChunkSender::ChunkSender(std::string messageId, std::string_view json, std::int64_t chunkBytes)
    : messageId(std::move(messageId)) {
  payloads = RelayPayload::split(this->messageId, json, chunkBytes);
}

const RelayPayload* ChunkSender::next() {
  // With window 16 and acked 0, indices 0 to 15 go out, and the 17th call returns null until an
  // ack arrives.
  if (cursor < 0 || cursor >= count() || cursor - acked >= window) return nullptr;
  return &payloads[static_cast<std::size_t>(cursor++)];
}

void ChunkSender::ack(std::int64_t nextIndex) {
  const std::int64_t clamped = std::clamp<std::int64_t>(nextIndex, 0, count());
  acked = std::max(acked, clamped);
  if (clamped < cursor) cursor = acked;
}

void ChunkSender::markWholeSent() {
  if (payloads.size() == 1 && std::holds_alternative<RelayPayload::Message>(payloads.front().value)) {
    acked = 1;
    cursor = 1;
  }
}

}  // namespace Kestrel
