/*
 * Encodes and decodes the bytes inside a sealed frame and cuts a large JSON message into chunks.
 * split keeps the full message id in each Chunk, and encoded trims that id and clamps the numbers
 * only when it writes them.
 */
#include "KestrelProtocol/Pairing/RelayPayload.hpp"

#include <algorithm>
#include <limits>

#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr char wholeKind = 0x00;
constexpr char chunkKind = 0x01;
constexpr std::size_t chunkHeaderBytes = 10;  // kind, id length, index, count

// The id cut to at most 255 bytes without splitting a character, so that the
// decoder, which wants UTF-8, takes back what was written.
std::string_view payloadMessageId(std::string_view id) {
  if (id.size() <= RelayPayload::maxMessageIdBytes) return id;
  std::size_t end = RelayPayload::maxMessageIdBytes;
  while (end > 0 && (static_cast<unsigned char>(id[end]) & 0xC0) == 0x80) --end;
  return id.substr(0, end);
}

void appendUInt32(std::string& out, std::int64_t value) {
  // -3 is written as 0, and 5000000000 as 4294967295.
  const auto clamped = static_cast<std::uint32_t>(
      std::clamp<std::int64_t>(value, 0, std::numeric_limits<std::uint32_t>::max()));
  // Most significant byte first: 258 becomes 00 00 01 02.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((clamped >> shift) & 0xFF));
}

std::int64_t readUInt32(std::string_view bytes) {
  std::uint32_t value = 0;
  // Reads exactly four bytes; decode checks the length before it calls this.
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

}  // namespace

std::string RelayPayload::encoded() const {
  if (const auto* message = std::get_if<Message>(&value)) {
    std::string out;
    out.reserve(1 + message->bytes.size());
    out.push_back(wholeKind);
    out.append(message->bytes);
    return out;
  }
  const auto& chunk = std::get<Chunk>(value);
  const std::string_view id = payloadMessageId(chunk.messageId);
  std::string out;
  out.reserve(chunkHeaderBytes + id.size() + chunk.data.size());
  out.push_back(chunkKind);
  out.push_back(static_cast<char>(id.size()));
  out.append(id);
  appendUInt32(out, chunk.index);
  appendUInt32(out, chunk.count);
  out.append(chunk.data);
  return out;
}

RelayPayload RelayPayload::decode(std::string bytes) {
  if (bytes.empty()) throw RelayError::malformed();
  if (bytes[0] == wholeKind) {
    // Only the kind byte is removed; a lone 0x00 decodes as the empty message.
    bytes.erase(0, 1);
    return RelayPayload{Message{std::move(bytes)}};
  }
  if (bytes[0] != chunkKind || bytes.size() < 2) throw RelayError::malformed();
  const std::size_t idLength = static_cast<unsigned char>(bytes[1]);
  // With L = 3 the header needs 13 bytes (kind, length, three id bytes, index and count); the data
  // after it may be empty.
  if (bytes.size() < idLength + chunkHeaderBytes) throw RelayError::malformed();
  const std::string_view header(bytes.data(), idLength + chunkHeaderBytes);
  const std::string_view id = header.substr(2, idLength);
  if (!UnicodeText::isValidUTF8(id)) throw RelayError::malformed();
  const std::int64_t index = readUInt32(header.substr(2 + idLength));
  const std::int64_t count = readUInt32(header.substr(6 + idLength));
  // A chunk claiming index 3 of 3, or any index of 0, cannot belong to any message.
  if (count == 0 || index >= count) throw RelayError::malformed();
  std::string messageId(id);
  bytes.erase(0, header.size());
  return RelayPayload{Chunk{std::move(messageId), index, count, std::move(bytes)}};
}

std::vector<RelayPayload> RelayPayload::split(std::string_view messageId, std::string_view json,
                                              std::int64_t chunkBytes) {
  const std::size_t size = chunkBytes < 1 ? 1 : static_cast<std::size_t>(chunkBytes);
  if (json.size() <= size) return {RelayPayload{Message{std::string(json)}}};
  // Ceiling division: 10 bytes at size 4 give 3 chunks of 4, 4 and 2 bytes.
  const std::size_t count = (json.size() + size - 1) / size;
  std::vector<RelayPayload> payloads;
  payloads.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    payloads.push_back(RelayPayload{Chunk{std::string(messageId), static_cast<std::int64_t>(i),
                                          static_cast<std::int64_t>(count), std::string(json.substr(i * size, size))}});
  }
  return payloads;
}

}  // namespace Kestrel
