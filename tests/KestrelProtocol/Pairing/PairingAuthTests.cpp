/*
 * Checks the pairing primitives in PairingAuth and PairingCode. Challenges must be fresh base64 of
 * 16 bytes, and proofs must change with side, key, pair ID and challenge text. verify must compare
 * decoded values and constantTimeEqual whole lengths, and commitments must open only for their own
 * key. Codes must be four digits taken from the first four digest bytes, with the Mac's key first.
 */
#include "KestrelProtocol/Pairing/PairingAuth.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Pairing/PairingCode.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "PairingTesting.hpp"

namespace Kestrel::PairingAuthTests {
namespace {

using namespace PairingTesting;

TEST(PairingAuth, ChallengesAreSixteenFreshBytes) {
  const std::string challenge = PairingAuth::newChallenge();
  // 16 bytes encode to 24 base64 characters, including padding.
  EXPECT_EQ(challenge.size(), 24u);
  EXPECT_EQ(Base64::decodeStrict(challenge).value_or("").size(), 16u);
  EXPECT_NE(PairingAuth::newChallenge(), challenge);
}

TEST(PairingAuth, ProofsAreBoundToTheirSideKeyPairAndChallengeText) {
  const std::string key(32, 'k');
  const std::string proof = PairingAuth::deviceProof(key, "pair", "Y2hhbGxlbmdl");
  // 44 characters are the padded base64 of a 32-byte proof.
  EXPECT_EQ(proof.size(), 44u);
  EXPECT_TRUE(PairingAuth::verify(proof, PairingAuth::deviceProof(key, "pair", "Y2hhbGxlbmdl")));
  EXPECT_NE(PairingAuth::macProof(key, "pair", "Y2hhbGxlbmdl"), proof);
  EXPECT_NE(PairingAuth::deviceProof(std::string(32, 'K'), "pair", "Y2hhbGxlbmdl"), proof);
  EXPECT_NE(PairingAuth::deviceProof(key, "pairs", "Y2hhbGxlbmdl"), proof);
  // The challenge counts as the text received, not the bytes it encodes.
  EXPECT_NE(PairingAuth::deviceProof(key, "pair", "challenge"), proof);
}

TEST(PairingAuth, VerifyAndConstantTimeEqual) {
  const std::string proof = PairingAuth::macProof("k", "p", "c");
  const struct {
    std::string a, b;
    // "not base64!" never equals itself, so verify decodes both sides before comparing; "QQ=="
    // against "QQ" shows that the decoding is strict.
    bool equal;
  } proofs[] = {
      {proof, proof, true},         {"", "", true},
      {proof, "", false},           {proof, PairingAuth::macProof("k", "p", "d"), false},
      {proof, proof + "\n", false}, {"not base64!", "not base64!", false},
      {"QQ==", "QQ", false},
  };
  for (const auto& c : proofs) EXPECT_EQ(PairingAuth::verify(c.a, c.b), c.equal) << c.a << " / " << c.b;

  const std::string bytes = ascending(0, 32);
  EXPECT_TRUE(PairingAuth::constantTimeEqual(bytes, bytes));
  EXPECT_TRUE(PairingAuth::constantTimeEqual("", ""));
  // Different lengths are unequal, even when one is a prefix of the other.
  EXPECT_FALSE(PairingAuth::constantTimeEqual(bytes, bytes.substr(0, 16)));
  // Only the last byte differs.
  EXPECT_FALSE(PairingAuth::constantTimeEqual(bytes, ascending(0, 31) + "\x20"));
}

TEST(PairingAuth, CommitmentsOpenOnlyForTheirKey) {
  const std::string key = ascending(1, 32);
  const std::string commitment = PairingAuth::commitment(key);
  EXPECT_EQ(commitment.size(), 44u);
  EXPECT_TRUE(PairingAuth::verifyCommitment(commitment, key));
  EXPECT_FALSE(PairingAuth::verifyCommitment(commitment, ascending(2, 32)));
  // A commitment with its last character dropped is refused.
  EXPECT_FALSE(PairingAuth::verifyCommitment(commitment.substr(0, 43), key));
  EXPECT_FALSE(PairingAuth::verifyCommitment("", key));
}

TEST(PairingCode, DigitsOfTheDigestsFirstFourBytes) {
  const struct {
    const char* digest;
    const char* code;
  } cases[] = {
      {"00000007", "0007"}, {"ffffffff", "7295"}, {"00000000", "0000"},
      {"0000270f", "9999"}, {"00002710", "0000"}, {"0000270fffffffff", "9999"},
  };
  // The first four bytes are read as one big-endian number, reduced mod 10000 and zero-padded. For
  // example, 0xffffffff = 4294967295 gives 7295, 0x270f = 9999 gives 9999, and 0x2710 = 10000
  // gives 0000. Later bytes are ignored.
  for (const auto& c : cases) EXPECT_EQ(PairingCode::digits(fromHex(c.digest)), c.code) << c.digest;
}

TEST(PairingCode, TheMacKeyComesFirstOnBothSides) {
  const std::string mac = ascending(1, 32);
  const std::string device = ascending(100, 32);
  const std::string code = PairingCode::code(mac, device, "pair");
  EXPECT_EQ(code.size(), 4u);
  // PairingAuth::code takes the pair ID first but yields the same code.
  EXPECT_EQ(PairingAuth::code("pair", mac, device), code);
  // Swapped keys or another pairing give, for these keys, other codes.
  EXPECT_NE(PairingCode::code(device, mac, "pair"), code);
  EXPECT_NE(PairingCode::code(mac, device, "pairs"), code);
}

}  // namespace
}  // namespace Kestrel::PairingAuthTests
