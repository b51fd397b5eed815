#pragma once
// Rebuilds incoming messages from their chunks, which must arrive in order.
// At most 4 messages are in progress at once (a new one evicts the oldest),
// a message may announce at most 128 chunks of at most 256 KiB, and the
// receiver acknowledges every 8 chunks. A message's bytes grow as its chunks
// arrive, never ahead of them on the strength of an announced count.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Kestrel {

class ChunkReassembler {
 public:
  static constexpr std::int64_t ackEvery = 8;
  static constexpr std::int64_t maxChunks = 128;
  static constexpr std::size_t maxPartial = 4;
  static constexpr std::size_t maxChunkBytes = 262144;

  struct Result {
    // The chunk was taken, or was a harmless duplicate; `ack`, when present,
    // is the next index to acknowledge.
    struct Progress {
      std::optional<std::int64_t> ack;
      bool operator==(const Progress&) const = default;
    };
    // The chunk was refused; the index expected (0 once the message is dropped).
    struct Gap {
      std::int64_t expected = 0;
      bool operator==(const Gap&) const = default;
    };
    struct Complete {
      std::string data;
      std::int64_t count = 0;
      bool operator==(const Complete&) const = default;
    };

    std::variant<Progress, Gap, Complete> value;
    bool operator==(const Result&) const = default;
  };

  // Never fails: a refused chunk is a Gap, and the caller decides whether
  // to drop the link.
  Result receive(std::string_view messageId, std::int64_t index, std::int64_t count, std::string_view data);
  void discard(std::string_view messageId);
  // The next index expected of a message in progress; 0 when unknown.
  std::int64_t received(std::string_view messageId) const;
  std::size_t partialCount() const noexcept { return partial_.size(); }

 private:
  struct Partial {
    std::int64_t count = 0;
    std::string data;
  };

  std::map<std::string, Partial, std::less<>> partial_;
  std::vector<std::string> order_;  // messages in progress, oldest first
  std::map<std::string, std::int64_t, std::less<>> chunksSeen_;
};

}  // namespace Kestrel
