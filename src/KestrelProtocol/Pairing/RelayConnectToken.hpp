#pragma once
// The token and URL with which the Mac and a paired phone connect to the
// relay. Both sides derive the same token from the pairing's shared key, so
// the relay can pair up the two sockets of one pairing without learning the
// key. The token is a long-lived credential: neither it nor a URL holding it
// is ever logged or shown.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/PairingLabels.hpp"

namespace Kestrel::RelayConnectToken {

inline constexpr std::string_view info = PairingLabels::connect;

// Base64url without padding (43 characters) of HKDF-SHA256 over the shared
// key, salted with the pair id and labelled with `info`, 32 bytes long.
std::string make(std::string_view sharedKey, std::string_view pairID);

// The base URL with one trailing "/" of its path dropped, then "/" and the
// pair id (percent-encoded as a path segment), and its query replaced by
// exactly "role" and "token", in that order. Absent when the base does not
// parse or its scheme is not exactly "wss".
std::optional<std::string> url(std::string_view relayURL, std::string_view pairID, std::string_view role,
                               std::string_view token);

}  // namespace Kestrel::RelayConnectToken
