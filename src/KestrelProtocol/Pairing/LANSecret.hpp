#pragma once
// What an approved pairing yields for one direct (Wi-Fi or USB) connection,
// the same on the Mac and the phone: the pairing's id and shared key, and
// the session text of this connection (the Mac's challenge on it), which
// binds every frame to the connection. It holds the key: never log or show it.

#include <cstddef>
#include <functional>
#include <string>

#include "KestrelProtocol/Support/Hasher.hpp"

namespace Kestrel {

struct LANSecret {
  std::string pairID;
  std::string key;  // the 32-byte shared key
  std::string session;

  // Byte for byte: every field enters the frames' keys and associated data
  // as it stands.
  bool operator==(const LANSecret&) const = default;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::LANSecret> {
  std::size_t operator()(const Kestrel::LANSecret& secret) const noexcept {
    Kestrel::Hasher hasher;
    for (const std::string* field : {&secret.pairID, &secret.key, &secret.session}) {
      hasher.combine(std::hash<std::string>{}(*field));
    }
    return hasher.finish();
  }
};
