#pragma once
// The associated data that binds a sealed box to its link kind, direction,
// pairing, LAN session and counter: the UTF-8 of those fields joined by "|",
// led by the link's label, the counter in plain decimal.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/PairingLabels.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class RelayDirection { deviceToMac, macToDevice };

// fromRawValue gives no direction for any other text (other case, empty).
template <>
struct EnumText<RelayDirection> {
  static constexpr std::string_view typeName = "RelayDirection";
  static constexpr std::array<std::string_view, 2> raw = {"d2m", "m2d"};
};

// The link a frame travels: direct (Wi-Fi or USB) with the session agreed for
// the connection, or the relay.
struct RelayAADContext {
  std::optional<std::string> lanSession;  // absent on the relay

  static RelayAADContext lan(std::string session) { return RelayAADContext{std::move(session)}; }
  static RelayAADContext relay() { return RelayAADContext{}; }

  // Byte for byte: the session enters the associated data as it stands.
  bool operator==(const RelayAADContext&) const = default;
};

namespace RelayAAD {

inline constexpr std::string_view info = PairingLabels::relay;
inline constexpr std::string_view lanInfo = PairingLabels::lan;

std::string make(std::string_view pairID, std::int64_t counter, RelayDirection direction,
                 const RelayAADContext& context);

}  // namespace RelayAAD
}  // namespace Kestrel

template <>
struct std::hash<Kestrel::RelayAADContext> {
  std::size_t operator()(const Kestrel::RelayAADContext& context) const noexcept {
    return std::hash<std::optional<std::string>>{}(context.lanSession);
  }
};
