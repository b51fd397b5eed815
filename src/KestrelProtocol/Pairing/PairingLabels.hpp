#pragma once
// The fixed labels that lead every hash, key derivation and associated data
// of pairing and frames, so that no input made for one use is ever accepted
// for another. The phone-side helpers and the relay hold the same texts:
// changing one breaks every existing pairing.

#include <cstddef>
#include <string_view>

namespace Kestrel::PairingLabels {

inline constexpr std::string_view deviceProof = "kestrel.device-proof1";
inline constexpr std::string_view macProof = "kestrel.mac-proof1";
inline constexpr std::string_view code = "kestrel.pair-code1";
inline constexpr std::string_view relay = "kestrel.relay1";
inline constexpr std::string_view lan = "kestrel.lan1";
inline constexpr std::string_view connect = "kestrel.relay-conn1";

// Printable ASCII without "|", the separator of the texts they lead.
constexpr bool isLabel(std::string_view text, std::size_t length) {
  if (text.size() != length) return false;
  for (char c : text) {
    if (c < 0x21 || c > 0x7E || c == '|') return false;
  }
  return true;
}

static_assert(isLabel(deviceProof, 21) && isLabel(macProof, 18) && isLabel(code, 18) && isLabel(relay, 14) &&
              isLabel(lan, 12) && isLabel(connect, 19));
// The three of one length must differ; the other lengths differ already.
static_assert(macProof != code);

}  // namespace Kestrel::PairingLabels
