#pragma once
// The Mac's filter between the raw frames of one phone connection and the
// wire messages its device server handles. Until the device is approved on
// a sealed route (Wi-Fi or USB) frames pass both ways untouched; from then
// on every message out is sealed (and chunked when large) and every frame in
// must be a sealed frame of this connection, but for plain "ping" and "pong".
//
// The link applies no approval gate of its own. Before approval the host
// filters what comes in with DeviceApproval::allows and what goes out with
// `mayReceiveBeforeApproval`: an unsealed link passes anything.
//
// A plain value per connection; the owner serialises calls for it. A new
// connection starts with a new link.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Phones/DeviceRoute.hpp"
#include "KestrelProtocol/Pairing/FrameCipher.hpp"
#include "KestrelProtocol/Pairing/LANSecret.hpp"
#include "KestrelProtocol/Pairing/SecureChannel.hpp"

namespace Kestrel {

class DeviceLink {
 public:
  // What the caller does with one frame from the device.
  struct Inbound {
    enum class Verdict { messages, drop, close };

    Verdict verdict = Verdict::messages;
    // For `messages`: JSON messages to handle, in order; empty while a
    // chunked message is incomplete.
    std::vector<std::string> messages;

    static Inbound handle(std::vector<std::string> messages) { return {Verdict::messages, std::move(messages)}; }
    static Inbound drop() { return {Verdict::drop, {}}; }
    static Inbound close() { return {Verdict::close, {}}; }

    bool operator==(const Inbound&) const = default;
  };

  // Makes the cipher of a pairing's key; may throw, or give null, when it
  // cannot.
  using CipherFactory = std::function<std::shared_ptr<const FrameCipher>(std::string_view key)>;

  // The message types the Mac may send to a device not approved yet.
  static constexpr std::array<std::string_view, 2> mayReceiveBeforeApproval = {"welcome", "pong"};

  // Wi-Fi and USB carry sealed frames; the relay seals on its own terms and
  // a simulator shares the Mac.
  static bool seals(DeviceRoute route);

  // Once the device is approved: on a sealed route with the connection's
  // secret, the link seals from now on. A cipher that cannot be made leaves
  // the link unsealed, silently; once sealed, a later call keeps the first
  // channel.
  void approved(const std::optional<LANSecret>& secret, DeviceRoute route, const CipherFactory& makeCipher);

  bool isSealed() const noexcept { return channel_.has_value(); }
  // The channel, once sealed; for the host's counters and for tests.
  const std::optional<SecureChannel>& channel() const noexcept { return channel_; }

  // Unsealed: the frame, unchanged. Sealed: a sealed frame is opened (any
  // failure gives `close`, and a frame that does not open leaves the channel
  // as it was); any other frame passes byte for byte when it is a plain
  // "ping" or "pong", and is dropped otherwise.
  Inbound inbound(std::string_view frame);

  // The frames to write, in order. Unsealed: the message itself. Sealed: its
  // sealed frames under a new random message id, chunked at
  // RelayPayload::chunkSize; none when it cannot be sealed or a frame cannot
  // be encoded (a message the phone would refuse as too large among them),
  // so the phone never sees a chunk set with a hole. The link stays usable.
  std::optional<std::vector<std::string>> outbound(std::string_view json);

 private:
  std::optional<SecureChannel> channel_;
};

}  // namespace Kestrel
