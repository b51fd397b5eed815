#pragma once
// Seals one byte string into one encrypted frame. The sealer keeps no counter:
// its caller hands it a rising one (CounterReservation on the relay).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/FrameCipher.hpp"
#include "KestrelProtocol/Pairing/RelayAAD.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel {

struct RelaySealer {
  std::string pairID;
  RelayDirection direction = RelayDirection::deviceToMac;  // the direction this side sends in
  std::shared_ptr<const FrameCipher> cipher;
  RelayAADContext context;

  // An `encryptedFrame` message; the cipher's failure passes on unchanged.
  WireMessage seal(std::string_view plaintext, std::int64_t counter) const;
};

}  // namespace Kestrel
