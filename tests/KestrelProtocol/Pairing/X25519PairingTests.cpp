/*
 * Checks X25519Pairing against the published test keys: each private key must give its known
 * public key, and both sides must derive the same HKDF-SHA256 key. Fresh pairs must agree for one
 * pair ID, differ across IDs and restore from their private key bytes. Keys of the wrong length
 * and small-order peer points must throw CryptoError.
 */
#include "KestrelProtocol/Pairing/X25519Pairing.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Pairing/CryptoError.hpp"
#include "KestrelProtocol/Pairing/HKDFSHA256.hpp"
#include "KestrelProtocol/Pairing/RelayAAD.hpp"
#include "PairingTesting.hpp"

namespace Kestrel::X25519PairingTests {
namespace {

using namespace PairingTesting;

// RFC 7748 section 6.1: both public keys from their private keys, and the
// pairing's key on both sides as HKDF of the published shared secret.
TEST(X25519Pairing, PublishedKeysAgreeOnTheDerivedSharedKey) {
  const X25519Pairing alice(fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
  const X25519Pairing bob(fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
  EXPECT_EQ(toHex(alice.publicKey()), "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
  EXPECT_EQ(toHex(bob.publicKey()), "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");

  // The pair ID is an input to the derivation alongside RelayAAD::info, so the expected key holds
  // for this ID only; 32 is the key length in bytes.
  const std::string pairID = "AAECAwQFBgcICQoLDA0ODw";
  const std::string expected = HKDFSHA256::derive(
      fromHex("4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742"), pairID, RelayAAD::info, 32);
  // Each side combines its own private key with the other's public key, and both must reach the
  // same derived key.
  EXPECT_EQ(alice.sharedKey(bob.publicKey(), pairID), expected);
  EXPECT_EQ(bob.sharedKey(alice.publicKey(), pairID), expected);
}

TEST(X25519Pairing, NewPairsAgreePerPairIDAndRestoreFromTheirPrivateKey) {
  const X25519Pairing mac;
  const X25519Pairing phone;
  const std::string key = mac.sharedKey(phone.publicKey(), "p1");
  EXPECT_EQ(key.size(), 32u);
  EXPECT_EQ(phone.sharedKey(mac.publicKey(), "p1"), key);
  // Only the pair ID changes here, yet the key must change, so one key pair cannot reuse a key
  // across pairings.
  EXPECT_NE(phone.sharedKey(mac.publicKey(), "p2"), key);

  // The private bytes alone are enough to rebuild the pairing: the restored object must give the
  // same public key.
  const X25519Pairing restored(mac.privateKeyData());
  EXPECT_EQ(restored.publicKey(), mac.publicKey());
  // A default-constructed pairing makes a new key each time, so two of them differ.
  EXPECT_NE(X25519Pairing().publicKey(), mac.publicKey());
}

TEST(X25519Pairing, RefusesKeysOfOtherLengthsAndLowOrderPeers) {
  // Private keys must be exactly 32 bytes, and one byte short or one byte over both throw.
  EXPECT_THROW(X25519Pairing(std::string(31, '\x01')), CryptoError);
  EXPECT_THROW(X25519Pairing(std::string(33, '\x01')), CryptoError);
  const X25519Pairing own;
  // Peer public keys have the same 32-byte rule.
  EXPECT_THROW(own.sharedKey(std::string(31, '\x09'), "p"), CryptoError);
  EXPECT_THROW(own.sharedKey(std::string(33, '\x09'), "p"), CryptoError);
  // Points of small order agree on the all-zero secret, which is refused.
  EXPECT_THROW(own.sharedKey(std::string(32, '\0'), "p"), CryptoError);
  // Another small-order point, refused in the same way.
  EXPECT_THROW(own.sharedKey(fromHex("0100000000000000000000000000000000000000000000000000000000000000"), "p"),
               CryptoError);
}

}  // namespace
}  // namespace Kestrel::X25519PairingTests
