/*
 * Checks HMACSHA256::mac against the published RFC 4231 vectors and its key handling. A key longer
 * than the 64-byte block is hashed first, a key of exactly 64 bytes is used as given, and an empty
 * key equals a key of zero bytes.
 */
#include "KestrelProtocol/Pairing/HMACSHA256.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Pairing/SHA256Digest.hpp"
#include "PairingTesting.hpp"

namespace Kestrel::HMACSHA256Tests {
namespace {

using PairingTesting::ascending;
using PairingTesting::toHex;

// RFC 4231 test cases 1 to 7; case 5 is published truncated to 16 bytes.
TEST(HMACSHA256, PublishedTestCases) {
  const std::string longKey(131, '\xaa');
  const struct {
    std::string key;
    std::string data;
    const char* mac;
  } cases[] = {
      {std::string(20, '\x0b'), "Hi There", "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"Jefe", "what do ya want for nothing?", "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {ascending(1, 25), std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {std::string(20, '\x0c'), "Test With Truncation", "a3b6167473100ee06e0c796c2955552b"},
      {longKey, "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {longKey,
       "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
       "hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  int number = 0;
  for (const auto& c : cases) {
    ++number;
    const std::string mac = toHex(HMACSHA256::mac(c.key, c.data));
    // Only the published prefix is compared, so case 5's 16-byte value (32 hex digits) matches the
    // full output.
    EXPECT_EQ(mac.substr(0, std::string_view(c.mac).size()), c.mac) << "case " << number;
    // The full output is always 32 bytes, 64 hex digits.
    EXPECT_EQ(mac.size(), 64u);
  }
}

TEST(HMACSHA256, KeysAboveOneBlockAreHashedFirstAndTheEmptyKeyWorks) {
  const std::string key65 = ascending(1, 65);
  // 65 bytes exceed the 64-byte block, so the key is replaced by its hash; at 64 bytes it is not,
  // hence the inequality below.
  EXPECT_EQ(HMACSHA256::mac(key65, "m"), HMACSHA256::mac(SHA256Digest::hash(key65), "m"));
  const std::string key64 = ascending(1, 64);
  EXPECT_NE(HMACSHA256::mac(key64, "m"), HMACSHA256::mac(SHA256Digest::hash(key64), "m"));
  // An empty key pads to the same block as a key of zero bytes.
  EXPECT_EQ(HMACSHA256::mac("", ""), HMACSHA256::mac(std::string(32, '\0'), ""));
  EXPECT_EQ(toHex(HMACSHA256::mac("", "")), "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

}  // namespace
}  // namespace Kestrel::HMACSHA256Tests
