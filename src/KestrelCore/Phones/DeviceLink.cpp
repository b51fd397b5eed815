/*
 * Wraps one optional SecureChannel. approved() creates it at most once; after that, inbound()
 * opens sealed frames and passes only the listed plaintext types, and outbound() seals and encodes
 * each message. While the channel is absent, both directions copy frames through.
 */
#include "KestrelCore/Phones/DeviceLink.hpp"

#include <algorithm>
#include <exception>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel {

bool DeviceLink::seals(DeviceRoute route) { return route == DeviceRoute::wifi || route == DeviceRoute::usb; }

void DeviceLink::approved(const std::optional<LANSecret>& secret, DeviceRoute route, const CipherFactory& makeCipher) {
  // An existing channel, a relay or simulator route, or a missing secret or factory leaves the
  // link as it is.
  if (channel_ || !seals(route) || !secret || !makeCipher) return;
  std::shared_ptr<const FrameCipher> cipher;
  try {
    cipher = makeCipher(secret->key);
  } catch (const std::exception&) {
    // The link stays as it was; the host learns of a bad key elsewhere.
    return;
  }
  if (!cipher) return;
  channel_.emplace(*secret, SecureChannel::Side::mac, std::move(cipher));
}

DeviceLink::Inbound DeviceLink::inbound(std::string_view frame) {
  if (!channel_) return Inbound::handle({std::string(frame)});
  std::optional<WireMessage> decoded;
  try {
    decoded = KestrelJSON::decode(frame);
  } catch (const DecodingError&) {
    // Not a sealed frame; it may still be a plain ping.
  }
  if (decoded && std::holds_alternative<WireMessage::EncryptedFrame>(decoded->value)) {
    try {
      std::optional<std::string> whole = channel_->open(*decoded);
      // A nullopt from open is a chunk that completes nothing yet: there is nothing to handle, but
      // no reason to close.
      if (!whole) return Inbound::handle({});
      return Inbound::handle({std::move(*whole)});
    } catch (const std::exception&) {
      return Inbound::close();
    }
  }
  // Frames that failed to decode, or decoded to something other than a sealed frame, are judged by
  // their plaintext type alone.
  const std::optional<std::string> type = SecureChannel::plaintextType(frame);
  const auto& plain = SecureChannel::plaintextAfterSwitch;
  if (type && std::find(plain.begin(), plain.end(), *type) != plain.end()) {
    return Inbound::handle({std::string(frame)});
  }
  return Inbound::drop();
}

std::optional<std::vector<std::string>> DeviceLink::outbound(std::string_view json) {
  if (!channel_) return std::vector<std::string>{std::string(json)};
  std::vector<std::string> encoded;
  try {
    // All frames are encoded before any is returned, so an exception midway discards the whole
    // set.
    const std::vector<WireMessage> frames = channel_->seal(json, UUID::random(), RelayPayload::chunkSize);
    encoded.reserve(frames.size());
    for (const WireMessage& frame : frames) encoded.push_back(KestrelJSON::encode(frame));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return encoded;
}

}  // namespace Kestrel
