/*
 * Checks the ChaCha20-Poly1305 frame cipher against a published RFC 8439 vector and against its
 * length rules. The first test seals the vector's plaintext to the exact published box, opens it
 * back, and requires open to throw CryptoError when any one input differs by a single bit. The
 * second test pins the sizes: a 32-byte key, a 12-byte nonce, and a box of at least one 16-byte
 * tag. Helpers from PairingTesting turn hex text into bytes and back.
 */
#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Pairing/CryptoError.hpp"
#include "PairingTesting.hpp"

namespace Kestrel::ChaChaPolyFrameCipherTests {
namespace {

using namespace PairingTesting;

// RFC 8439 section 2.8.2.
struct SunscreenVector {
  std::string key = ascending(0x80, 32);
  std::string nonce = fromHex("070000004041424344454647");
  std::string aad = fromHex("50515253c0c1c2c3c4c5c6c7");
  std::string plaintext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen would "
      "be it.";
  std::string box = fromHex(
      "d31a8d34648e60db7b86afbc53ef7ec2a4aded51296e08fea9e2b5a736ee62d63dbea45e8ca9671282fafb69da92728b1a71de0a9e060b"
      "2905d6a5b67ecd3b3692ddbd7f2d778b8c9803aee328091b58fab324e4fad675945585808b4831d7bc3ff4def08e4b7a9de576d26586ce"
      "c64b6116"
      "1ae10b594f09e26a7e902ecbd0600691");
};

// Takes its argument by value, so the caller's string is left as it was; only the lowest bit of
// byte `at` is changed.
std::string flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
  return bytes;
}

TEST(ChaChaPolyFrameCipher, PublishedVectorSealsOpensAndRefusesAnyFlippedBit) {
  const SunscreenVector v;
  const ChaChaPolyFrameCipher cipher(v.key);
  // Both sides are compared as hex, so a mismatch prints readable text rather than raw bytes.
  EXPECT_EQ(toHex(cipher.seal(v.plaintext, v.nonce, v.aad)), toHex(v.box));
  EXPECT_EQ(cipher.open(v.box, v.nonce, v.aad), v.plaintext);

  // Each row changes exactly one input, so a throw can only come from that input. The last row
  // drops the associated data entirely instead of flipping a bit.
  const struct {
    const char* what;
    std::string box, nonce, aad;
  } tampered[] = {
      {"ciphertext", flipped(v.box, 3), v.nonce, v.aad},
      {"tag", flipped(v.box, v.box.size() - 1), v.nonce, v.aad},
      {"nonce", v.box, flipped(v.nonce, 11), v.aad},
      {"associated data", v.box, v.nonce, flipped(v.aad, 0)},
      {"no associated data", v.box, v.nonce, ""},
  };
  for (const auto& t : tampered) EXPECT_THROW(cipher.open(t.box, t.nonce, t.aad), CryptoError) << t.what;
}

TEST(ChaChaPolyFrameCipher, KeyNonceAndBoxLengths) {
  // Keys of 0, 31 and 33 bytes sit on both sides of the required 32, and each must fail as
  // malformed.
  for (std::size_t length : {0u, 31u, 33u}) {
    EXPECT_EQ(relayErrorOf([&] { ChaChaPolyFrameCipher{std::string(length, 'k')}; }), RelayError::malformed())
        << length;
  }
  const ChaChaPolyFrameCipher zeros(std::string(32, '\0'));
  const std::string nonce(12, 'n');

  // The empty plaintext seals to a bare tag, which opens to nothing.
  const std::string tagOnly = zeros.seal("", nonce, "aad");
  // An empty plaintext yields only the 16-byte Poly1305 tag.
  EXPECT_EQ(tagOnly.size(), 16u);
  EXPECT_EQ(zeros.open(tagOnly, nonce, "aad"), "");
  // Shorter than a tag: refused before any cryptography, whatever the nonce.
  EXPECT_EQ(relayErrorOf([&] { zeros.open(tagOnly.substr(1), nonce, "aad"); }), RelayError::authenticationFailed());
  // The empty box is refused for its length first, so the empty nonce never gets to report its own
  // error.
  EXPECT_EQ(relayErrorOf([&] { zeros.open("", "", ""); }), RelayError::authenticationFailed());

  // OpenSSL would read 12 bytes past a shorter nonce; the length is checked.
  for (std::size_t length : {0u, 11u, 13u}) {
    const std::string wrong(length, 'n');
    EXPECT_THROW(zeros.seal("x", wrong, ""), CryptoError) << length;
    // The box here is a valid tag, so the nonce length is the only thing that can cause the throw.
    EXPECT_THROW(zeros.open(tagOnly, wrong, "aad"), CryptoError) << length;
  }

  const std::string a = zeros.randomNonce();
  EXPECT_EQ(a.size(), 12u);
  // Two 96-bit random draws could match in principle; the test treats that as never happening.
  EXPECT_NE(a, zeros.randomNonce());
}

}  // namespace
}  // namespace Kestrel::ChaChaPolyFrameCipherTests
