#pragma once
// Paces the payloads of one outgoing message: at most `window` handed out
// beyond what the receiver has acknowledged, and a rewind to the last
// acknowledgement when the receiver reports a gap or the link drops.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Pairing/RelayPayload.hpp"

namespace Kestrel {

struct ChunkSender {
  std::string messageId;
  std::vector<RelayPayload> payloads;
  std::int64_t acked = 0;   // payloads the receiver confirmed
  std::int64_t cursor = 0;  // the next payload to hand out
  std::int64_t window = 16;

  ChunkSender(std::string messageId, std::string_view json, std::int64_t chunkBytes);

  std::int64_t count() const noexcept { return static_cast<std::int64_t>(payloads.size()); }
  bool isComplete() const noexcept { return acked >= count(); }

  // The payload at the cursor, advancing it; null when all are out or the
  // window is full. The pointer lives as long as the sender.
  const RelayPayload* next();
  // The receiver's next expected index, clamped to 0...count: raises
  // `acked`, and when it lies below the cursor moves the cursor back to
  // `acked`, so what follows is handed out again.
  void ack(std::int64_t nextIndex);
  void connectionLost() noexcept { cursor = acked; }
  // For a message that went whole: sent and acknowledged at once.
  void markWholeSent();

  bool operator==(const ChunkSender&) const = default;
};

}  // namespace Kestrel
