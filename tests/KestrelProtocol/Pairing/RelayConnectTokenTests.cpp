/*
 * Tests the relay connect token and the connection URL built from it. The token test fixes only
 * the token's form: 43 URL-safe base64 characters, the same for the same inputs, and different
 * when the key or the pair id changes. The URL test shows how the URL is built. One trailing slash
 * is stripped from the base and any query is dropped. The pair id is appended percent-encoded as a
 * single path segment, and role and token are added as query values. Bases that are not lowercase
 * wss URLs give none.
 */
#include "KestrelProtocol/Pairing/RelayConnectToken.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kestrel::RelayConnectTokenTests {
namespace {

// The fixture pins the value; here, the form the relay and the URL rely on.
TEST(RelayConnectToken, IsUnpaddedBase64URLOfThePairingsOwnKey) {
  const std::string key(32, '\x07');
  // Even the empty pair id yields a full-length token.
  for (const char* pairID : {"AAECAwQFBgcICQoLDA0ODw", "3f2504e0-4f89-41d3-9a0c-0305e82c3301", ""}) {
    const std::string token = RelayConnectToken::make(key, pairID);
    // 32 bytes are 256 bits, which need 43 six-bit base64 digits when unpadded (256 / 6 rounds up
    // to 43).
    EXPECT_EQ(token.size(), 43u) << pairID;
    EXPECT_EQ(token.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos)
        << token;
    // A second call with the same inputs must give the same token, so the token is reproducible
    // from key and id.
    EXPECT_EQ(RelayConnectToken::make(key, pairID), token);
  }
  // Pair ids differing only in their last character, then keys differing in every byte, each
  // change the token.
  EXPECT_NE(RelayConnectToken::make(key, "AAECAwQFBgcICQoLDA0ODw"), RelayConnectToken::make(key, "AAECAwQFBgcICQoLDA0ODQ"));
  EXPECT_NE(RelayConnectToken::make(key, "AAECAwQFBgcICQoLDA0ODw"),
            RelayConnectToken::make(std::string(32, '\x08'), "AAECAwQFBgcICQoLDA0ODw"));
}

TEST(RelayConnectToken, URLs) {
  const struct {
    const char* base;
    const char* pairID;
    std::optional<std::string> url;
  } cases[] = {
      {"wss://relay.example.com/v1", "AAECAwQFBgcICQoLDA0ODw",
       "wss://relay.example.com/v1/AAECAwQFBgcICQoLDA0ODw?role=mac&token=t0k-_"},
      {"wss://relay.example.com/v1/", "AAECAwQFBgcICQoLDA0ODw",
       "wss://relay.example.com/v1/AAECAwQFBgcICQoLDA0ODw?role=mac&token=t0k-_"},
      // Only one trailing "/" goes.
      {"wss://relay.example.com/v1//", "p", "wss://relay.example.com/v1//p?role=mac&token=t0k-_"},
      {"wss://relay.example.com/", "p", "wss://relay.example.com/p?role=mac&token=t0k-_"},
      {"wss://relay.example.com", "p", "wss://relay.example.com/p?role=mac&token=t0k-_"},
      {"wss://relay.example.com:8443/v1?role=device&token=old&x=1", "p",
       "wss://relay.example.com:8443/v1/p?role=mac&token=t0k-_"},
      {"wss://relay.example.com/v1?", "p", "wss://relay.example.com/v1/p?role=mac&token=t0k-_"},
      // A pair id cannot add a segment, a query or a fragment.
      {"wss://relay.example.com/v1", "../a?b#c/d%", "wss://relay.example.com/v1/..%2Fa%3Fb%23c%2Fd%25?role=mac&token=t0k-_"},
      {"ws://relay.example.com/v1", "p", std::nullopt},
      {"WSS://relay.example.com/v1", "p", std::nullopt},
      {"https://relay.example.com/v1", "p", std::nullopt},
      {"relay.example.com/v1", "p", std::nullopt},
      {"wss://relay example.com/v1", "p", std::nullopt},
      {"", "p", std::nullopt},
  };
  for (const auto& c : cases) {
    // The token "t0k-_" is passed as given; the expected URLs show that '-' and '_' stay unescaped
    // in a query value.
    EXPECT_EQ(RelayConnectToken::url(c.base, c.pairID, "mac", "t0k-_"), c.url) << c.base;
  }
  // Role and token are query values, encoded as such.
  EXPECT_EQ(RelayConnectToken::url("wss://r/v1", "p", "a&b", "c+d="), "wss://r/v1/p?role=a%26b&token=c%2Bd=");
}

}  // namespace
}  // namespace Kestrel::RelayConnectTokenTests
