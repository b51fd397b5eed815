#include "KestrelProtocol/Pairing/SecureChannel.hpp"

#include <nlohmann/json.hpp>

#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

// Whether the receiver's reassembler takes a message of `size` bytes split
// at `chunkBytes`: a whole message always, chunks only within its limits.
bool receiverTakes(std::size_t size, std::int64_t chunkBytes) {
  const std::size_t chunk = chunkBytes < 1 ? 1 : static_cast<std::size_t>(chunkBytes);
  if (size <= chunk) return true;
  const std::size_t count = (size + chunk - 1) / chunk;
  return chunk <= ChunkReassembler::maxChunkBytes && count <= static_cast<std::size_t>(ChunkReassembler::maxChunks);
}

}  // namespace

SecureChannel::SecureChannel(const LANSecret& secret, Side side, std::shared_ptr<const FrameCipher> cipher) {
  const RelayDirection sending = side == Side::mac ? RelayDirection::macToDevice : RelayDirection::deviceToMac;
  const RelayDirection receiving = side == Side::mac ? RelayDirection::deviceToMac : RelayDirection::macToDevice;
  const RelayAADContext context = RelayAADContext::lan(secret.session);
  sealer_ = RelaySealer{secret.pairID, sending, cipher, context};
  opener_ = RelayOpener{secret.pairID, receiving, std::move(cipher), 0, context};
}

std::vector<WireMessage> SecureChannel::seal(std::string_view json, std::string_view messageId,
                                             std::int64_t chunkSize) {
  // Sending what the phone must refuse would only make it close the link.
  if (!receiverTakes(json.size(), chunkSize)) throw RelayError::malformed();
  const std::vector<RelayPayload> payloads = RelayPayload::split(messageId, json, chunkSize);
  std::vector<WireMessage> frames;
  frames.reserve(payloads.size());
  for (const RelayPayload& payload : payloads) {
    // Raised before sealing: a counter is never used twice, even when the
    // cipher fails half-way.
    ++counter_;
    frames.push_back(sealer_.seal(payload.encoded(), counter_));
  }
  return frames;
}

std::vector<WireMessage> SecureChannel::seal(const WireMessage& message, std::int64_t chunkSize) {
  return seal(KestrelJSON::encode(message), UUID::random(), chunkSize);
}

std::optional<std::string> SecureChannel::open(const WireMessage& message) {
  RelayPayload payload = RelayPayload::decode(opener_.open(message));
  if (auto* whole = std::get_if<RelayPayload::Message>(&payload.value)) return std::move(whole->bytes);
  auto& chunk = std::get<RelayPayload::Chunk>(payload.value);
  // Acknowledgements go unused: the sender emits every frame at once.
  auto result = reassembler_.receive(chunk.messageId, chunk.index, chunk.count, chunk.data);
  if (auto* complete = std::get_if<ChunkReassembler::Result::Complete>(&result.value)) return std::move(complete->data);
  if (std::holds_alternative<ChunkReassembler::Result::Gap>(result.value)) throw RelayError::malformed();
  return std::nullopt;
}

std::optional<std::string> SecureChannel::plaintextType(std::string_view frame) {
  if (frame.size() > maxPlaintextFrameBytes) return std::nullopt;
  try {
    const nlohmann::json value = UntypedJSON::parse(frame);
    if (!value.is_object()) return std::nullopt;
    const auto type = value.find("type");
    if (type == value.end() || !type->is_string()) return std::nullopt;
    return type->get<std::string>();
  } catch (const DecodingError&) {
    return std::nullopt;
  }
}

}  // namespace Kestrel
