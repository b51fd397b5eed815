#include "KestrelProtocol/Pairing/HKDFSHA256.hpp"

#include <gtest/gtest.h>

#include "PairingTesting.hpp"

namespace Kestrel::HKDFSHA256Tests {
namespace {

using PairingTesting::ascending;
using PairingTesting::toHex;

// RFC 5869 test cases 1 to 3 (case 3 with no salt and no info).
TEST(HKDFSHA256, PublishedTestCases) {
  const std::string ikm(22, '\x0b');
  EXPECT_EQ(toHex(HKDFSHA256::derive(ikm, ascending(0x00, 13), ascending(0xf0, 10), 42)),
            "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865");
  EXPECT_EQ(toHex(HKDFSHA256::derive(ascending(0x00, 80), ascending(0x60, 80), ascending(0xb0, 80), 82)),
            "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2"
            "f09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87");
  EXPECT_EQ(toHex(HKDFSHA256::derive(ikm, "", "", 42)),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8");
}

TEST(HKDFSHA256, SaltLengthAndEmptyInputs) {
  EXPECT_EQ(HKDFSHA256::derive("k", "", "i", 32), HKDFSHA256::derive("k", std::string(32, '\0'), "i", 32));
  // Output is a prefix of any longer output: 33 bytes take a second block.
  const std::string one = HKDFSHA256::derive("k", "s", "i", 32);
  const std::string two = HKDFSHA256::derive("k", "s", "i", 33);
  EXPECT_EQ(one.size(), 32u);
  ASSERT_EQ(two.size(), 33u);
  EXPECT_EQ(two.substr(0, 32), one);
  EXPECT_EQ(toHex(HKDFSHA256::derive("", "s", "i", 32)),
            "e7ee38c8e709aea46ec69a31d59b81f349e96ff6ac29575a92c447b4f2a34f61");
}

// 255 blocks is the most a one-byte block counter reaches; past it the
// counter would wrap and repeat output, so nothing is given.
TEST(HKDFSHA256, LengthsOutsideOneToMaxGiveNothing) {
  const std::string longest = HKDFSHA256::derive("k", "s", "i", HKDFSHA256::maxLength);
  ASSERT_EQ(longest.size(), 8160u);
  EXPECT_EQ(toHex(longest.substr(8128)), "615731fb221c012561cd34c636f30223ea3f2aa7e2b87b6e405fa6872a8adb49");
  for (std::int64_t length : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{8161}, INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(HKDFSHA256::derive("k", "s", "i", length), "") << length;
  }
}

}  // namespace
}  // namespace Kestrel::HKDFSHA256Tests
