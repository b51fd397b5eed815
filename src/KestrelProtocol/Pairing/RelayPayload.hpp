#pragma once
// What a sealed frame carries: one whole message (the JSON bytes of one wire
// message) or one chunk of a message too large for one frame.
//
// Encoded, big-endian throughout:
//   0x00, then the message bytes; or
//   0x01, the id's length L (one byte), the id (UTF-8), index (4 bytes),
//   count (4 bytes), then the chunk's data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Kestrel {

struct RelayPayload {
  // The chunk size callers pass to `split`.
  static constexpr std::size_t chunkSize = 262144;
  // Longer message ids are cut to this many bytes, at a character boundary.
  static constexpr std::size_t maxMessageIdBytes = 255;

  struct Message {
    std::string bytes;
    bool operator==(const Message&) const = default;
  };
  struct Chunk {
    std::string messageId;
    std::int64_t index = 0;  // from 0
    std::int64_t count = 0;  // chunks in the message
    std::string data;
    bool operator==(const Chunk&) const = default;
  };

  std::variant<Message, Chunk> value;

  // Index and count are clamped to 0...4294967295.
  std::string encoded() const;
  // Throws RelayError::malformed for anything `encoded` cannot give: no kind
  // byte, another kind, a chunk header cut short, an id that is not UTF-8, a
  // count of 0 or an index not below the count.
  // The bytes are taken whole: the message or data stays where it lies.
  static RelayPayload decode(std::string bytes);

  // One whole message when it has at most `chunkBytes` bytes (the empty one
  // too), else chunks of `chunkBytes` with the last one shorter. A chunk
  // size below 1 counts as 1.
  static std::vector<RelayPayload> split(std::string_view messageId, std::string_view json, std::int64_t chunkBytes);

  bool operator==(const RelayPayload&) const = default;
};

}  // namespace Kestrel
