#pragma once
// One end of an encrypted direct link (Wi-Fi or USB) between the Mac and a
// paired phone. Every wire message travels as one or more sealed frames
// carrying relay payloads; every frame received is opened, checked against
// replay and reassembled. Frames are bound to the connection's session, so
// frames of another connection of the same pairing do not open here.
//
// A plain value; its owner serialises use.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Pairing/ChunkReassembler.hpp"
#include "KestrelProtocol/Pairing/FrameCipher.hpp"
#include "KestrelProtocol/Pairing/LANSecret.hpp"
#include "KestrelProtocol/Pairing/RelayOpener.hpp"
#include "KestrelProtocol/Pairing/RelayPayload.hpp"
#include "KestrelProtocol/Pairing/RelaySealer.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel {

class SecureChannel {
 public:
  enum class Side { mac, device };

  // The types that still travel unsealed once a link has switched to
  // sealed frames.
  static constexpr std::array<std::string_view, 2> plaintextAfterSwitch = {"ping", "pong"};
  // Frames longer than this are not looked into by `plaintextType`.
  static constexpr std::size_t maxPlaintextFrameBytes = 65535;

  // The Mac seals towards the device and opens what comes from it; the
  // device the reverse. `cipher` holds the secret's key.
  SecureChannel(const LANSecret& secret, Side side, std::shared_ptr<const FrameCipher> cipher);

  const std::string& pairID() const noexcept { return sealer_.pairID; }
  // The last counter sent; the first frame carries 1.
  std::int64_t sentCount() const noexcept { return counter_; }
  // The highest counter received.
  std::int64_t lastReceived() const noexcept { return opener_.lastCounter; }

  // The frames of one message, in counter order, one counter per payload;
  // the caller sends them all, in this order. Throws RelayError::malformed,
  // before any counter is used, for a message the receiver would refuse
  // (chunks above ChunkReassembler::maxChunks or above its chunk size,
  // so at the standard chunk size anything over 32 MiB); the cipher's error
  // passes on, and the counters raised before it stay used.
  std::vector<WireMessage> seal(std::string_view json, std::string_view messageId,
                                std::int64_t chunkSize = RelayPayload::chunkSize);
  // The message's JSON bytes (KestrelJSON::encode) under a new random
  // message id. Also throws EncodingError when the message has no JSON form.
  std::vector<WireMessage> seal(const WireMessage& message, std::int64_t chunkSize = RelayPayload::chunkSize);

  // The bytes of one whole message, or none while a chunked message is
  // incomplete. Throws the opener's RelayError, or `malformed` for a payload
  // that does not decode or a chunk the reassembler refuses (out of order,
  // too large, too many). A frame that does not open leaves the counter
  // where it was; one that opens has used its counter, whatever it carries.
  std::optional<std::string> open(const WireMessage& message);

  // The "type" text of an unsealed frame: none above 65535 bytes (before
  // parsing) and unless the frame is a JSON object whose "type" is a text.
  static std::optional<std::string> plaintextType(std::string_view frame);

 private:
  RelaySealer sealer_;
  RelayOpener opener_;
  std::int64_t counter_ = 0;
  ChunkReassembler reassembler_;
};

}  // namespace Kestrel
