/*
 * Checks the SHA-256 helper against known digests by comparing the hex text of its raw result. The
 * inputs are three bytes, a 56-byte text whose padding spills into a second block, a million
 * repeated letters, and the empty input.
 */
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"

#include <gtest/gtest.h>

#include "PairingTesting.hpp"

namespace Kestrel::SHA256DigestTests {
namespace {

using PairingTesting::toHex;

// The examples of FIPS 180-4: one block, two blocks, and a long message.
TEST(SHA256Digest, PublishedExamples) {
  EXPECT_EQ(toHex(SHA256Digest::hash("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(toHex(SHA256Digest::hash("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(toHex(SHA256Digest::hash(std::string(1000000, 'a'))),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  // The empty input still hashes one block made only of padding.
  EXPECT_EQ(toHex(SHA256Digest::hash("")), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
}  // namespace Kestrel::SHA256DigestTests
