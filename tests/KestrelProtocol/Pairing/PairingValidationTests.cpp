/*
 * Table tests for the pairing validators: pair ids, relay URLs, and the check for characters
 * outside a token alphabet. Each case pairs an input with the expected answer and prints the input
 * when it fails. Pair ids are accepted as 22 characters of URL-safe base64 or as lowercase
 * hyphenated UUID text. Relay URLs are accepted only as lowercase wss URLs with a host, an
 * optional port and a path.
 */
#include "KestrelProtocol/Pairing/PairingValidation.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Kestrel::PairingValidationTests {
namespace {

// One input and whether the validator under test must accept it.
struct Case {
  std::string text;
  bool valid;
};

// 22 unpadded base64 characters carry 132 bits for 16 bytes, which is 128 bits, leaving 4 spare
// bits in the last character. Only last characters whose low four bits are zero can come from
// encoding, so the valid ids end in A, Q, g or w and the one ending in B is refused.
TEST(PairingValidation, PairIDs) {
  const Case cases[] = {
      {"AAECAwQFBgcICQoLDA0ODw", true},
      {"-_ECAwQFBgcICQoLDA0ODA", true},
      {"zzzzzzzzzzzzzzzzzzzzzQ", true},
      {"zzzzzzzzzzzzzzzzzzzzzg", true},
      {"3f2504e0-4f89-41d3-9a0c-0305e82c3301", true},
      {"AAECAwQFBgcICQoLDA0ODB", false},   // 16 bytes never end in B
      {"AAECAwQFBgcICQoLDA0Ow", false},    // 21 characters
      {"AAECAwQFBgcICQoLDA0ODww", false},  // 23 characters
      {"AAECAwQFBgcICQoLDA0O+w", false},   // standard, not URL-safe, alphabet
      {"AAECAwQFBgcICQoLDA0ODw\n", false},
      {"AAECAwQFBgcICQoLDA0\xC3\xA9w", false},
      {"3F2504E0-4F89-41D3-9A0C-0305E82C3301", false},
      {"3f2504e0-4f89-41d3-9a0c-0305e82c3301\n", false},
      {"3f2504e0-4f89-41d3-9a0c-0305e82c330g", false},
      {"3f2504e04f89-41d3-9a0c-0305e82c3301-", false},
      {"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PairingValidation::isValidPairID(c.text), c.valid) << c.text;
}

// The refused URLs mark the limits: only the exact lowercase wss scheme; no six-digit or empty
// port; no query, fragment or user part; and no whitespace or non-ASCII byte anywhere, leading or
// trailing included.
TEST(PairingValidation, RelayURLs) {
  const Case cases[] = {
      {"wss://relay.example.com", true},
      {"wss://relay.example.com/connect", true},
      {"wss://relay-1.example.com:443/v1/connect", true},
      {"wss://h:12345/p_a~t.h-x/", true},
      {"wss://127.0.0.1:8443", true},
      {"ws://relay.example.com", false},
      {"WSS://relay.example.com", false},
      {"https://relay.example.com", false},
      {"wss://relay.example.com:123456", false},
      {"wss://relay.example.com:", false},
      {"wss://relay.example.com:/p", false},
      {"wss://relay.example.com/p?token=1", false},
      {"wss://relay.example.com/p#f", false},
      {"wss://user@relay.example.com", false},
      {"wss://relay.example.com\n", false},
      {"wss://relay.example.com/connect\n", false},
      {"wss://relay.example.com/a b", false},
      {"wss://relay.example.com/caf\xC3\xA9", false},
      {" wss://relay.example.com", false},
      {"wss://", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(PairingValidation::isValidRelayURL(c.text), c.valid) << c.text;
}

// True means a character outside letters, digits, '-' and '_' is present. So the empty string and
// "Az09-_" give false, while a space, '=', '+', '/', a non-ASCII byte or a newline give true.
TEST(PairingValidation, NonTokenCharacters) {
  const Case cases[] = {
      {"", false}, {"Az09-_", false}, {"a b", true}, {"a=", true}, {"a+/", true}, {"\xC3\xA9", true}, {"a\n", true},
  };
  for (const auto& c : cases) EXPECT_EQ(PairingValidation::hasNonTokenCharacter(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace Kestrel::PairingValidationTests
