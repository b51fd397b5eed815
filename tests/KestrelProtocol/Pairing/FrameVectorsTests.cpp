// The frame format against an independent implementation: the values in
// fixtures/frame_vectors.json come from fixtures/frame_vectors.py.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/PairingAuth.hpp"
#include "KestrelProtocol/Pairing/PairingCode.hpp"
#include "KestrelProtocol/Pairing/RelayConnectToken.hpp"
#include "KestrelProtocol/Pairing/RelayOpener.hpp"
#include "KestrelProtocol/Pairing/RelayPayload.hpp"
#include "KestrelProtocol/Pairing/RelaySealer.hpp"
#include "KestrelProtocol/Pairing/X25519Pairing.hpp"
#include "PairingTesting.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::FrameVectorsTests {
namespace {

using namespace PairingTesting;
using nlohmann::json;

// Reads and parses the fixture once, on first use; a missing or malformed file makes json::parse
// throw, which fails the test that called it.
const json& vectors() {
  static const json loaded = [] {
    std::ifstream in(TestSupport::testsFile("KestrelProtocol/Pairing/fixtures/frame_vectors.json"));
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
  }();
  return loaded;
}

// Fixture byte values are stored as hex strings; this turns one into raw bytes.
std::string hexOf(const json& value) { return fromHex(value.get<std::string>()); }

// Seals with the nonce the script used, so boxes can be compared.
struct FixedNonceCipher final : FrameCipher {
  ChaChaPolyFrameCipher inner;
  std::string nonce;
  FixedNonceCipher(std::string_view key, std::string fixed) : inner(key), nonce(std::move(fixed)) {}
  std::string seal(std::string_view p, std::string_view n, std::string_view a) const override { return inner.seal(p, n, a); }
  std::string open(std::string b, std::string_view n, std::string_view a) const override { return inner.open(std::move(b), n, a); }
  // Sealing uses the script's nonce, so the sealer's output can equal the fixture frame byte for
  // byte.
  std::string randomNonce() const override { return nonce; }
};

TEST(FrameVectors, TheScriptsLabelsAreTheLibrarys) {
  const json& labels = vectors().at("labels");
  // The info labels must match exactly; otherwise every derivation below would differ from the
  // script's.
  EXPECT_EQ(labels.at("deviceProof").get<std::string>(), PairingAuth::deviceProofInfo);
  EXPECT_EQ(labels.at("macProof").get<std::string>(), PairingAuth::macProofInfo);
  EXPECT_EQ(labels.at("code").get<std::string>(), PairingAuth::codeInfo);
  EXPECT_EQ(labels.at("relay").get<std::string>(), RelayAAD::info);
  EXPECT_EQ(labels.at("lan").get<std::string>(), RelayAAD::lanInfo);
  EXPECT_EQ(labels.at("connect").get<std::string>(), RelayConnectToken::info);
}

TEST(FrameVectors, KeysProofsCommitmentsCodesAndConnectTokens) {
  // Both private keys come from the fixture; the public keys derived from them must match the
  // script's.
  const X25519Pairing mac(hexOf(vectors().at("macPrivateKey")));
  const X25519Pairing device(hexOf(vectors().at("devicePrivateKey")));
  EXPECT_EQ(mac.publicKey(), hexOf(vectors().at("macPublicKey")));
  EXPECT_EQ(device.publicKey(), hexOf(vectors().at("devicePublicKey")));
  for (const json& pairing : vectors().at("pairings")) {
    const std::string pairID = pairing.at("pairID");
    const std::string challenge = pairing.at("challenge");
    const std::string key = hexOf(pairing.at("sharedKey"));
    // Both sides must derive the same key for each pair ID, in either direction.
    EXPECT_EQ(mac.sharedKey(device.publicKey(), pairID), key) << pairID;
    EXPECT_EQ(device.sharedKey(mac.publicKey(), pairID), key) << pairID;
    EXPECT_EQ(PairingAuth::deviceProof(key, pairID, challenge), pairing.at("deviceProof")) << pairID;
    EXPECT_EQ(PairingAuth::macProof(key, pairID, challenge), pairing.at("macProof")) << pairID;
    // The commitment depends only on the Mac's key, so every pairing entry holds the same value.
    EXPECT_EQ(PairingAuth::commitment(mac.publicKey()), pairing.at("commitment"));
    EXPECT_EQ(PairingCode::code(mac.publicKey(), device.publicKey(), pairID), pairing.at("code")) << pairID;
    EXPECT_EQ(RelayConnectToken::make(key, pairID), pairing.at("connectToken")) << pairID;
  }
}

TEST(FrameVectors, FramesOpenAndSealByteForByte) {
  std::map<std::string, std::string> keys;
  // Frames name their pairing by ID; the map gives each its shared key.
  for (const json& pairing : vectors().at("pairings")) keys[pairing.at("pairID")] = hexOf(pairing.at("sharedKey"));
  int chunkFrames = 0;
  for (const json& vector : vectors().at("frames")) {
    const std::string pairID = vector.at("pairID");
    const std::string frameText = vector.at("frame");
    const RelayDirection direction = fromRawValue<RelayDirection>(vector.at("direction").get<std::string>()).value();
    // A null session means a relay frame; otherwise the frame is bound to that LAN session.
    const RelayAADContext context = vector.at("session").is_null()
                                        ? RelayAADContext::relay()
                                        : RelayAADContext::lan(vector.at("session").get<std::string>());
    const std::int64_t counter = vector.at("counter");
    const std::string plaintext = hexOf(vector.at("plaintext"));
    const auto cipher = std::make_shared<FixedNonceCipher>(keys.at(pairID), hexOf(vector.at("nonce")));

    EXPECT_EQ(RelayAAD::make(pairID, counter, direction, context), vector.at("aad")) << frameText;
    // The opener is given counter - 1, so the frame's own counter follows it.
    RelayOpener opener{pairID, direction, cipher, counter - 1, context};
    // Compared as hex so a mismatch prints readably.
    EXPECT_EQ(toHex(opener.open(KestrelJSON::decode(frameText))), toHex(plaintext)) << frameText;
    const RelaySealer sealer{pairID, direction, cipher, context};
    // Sealing the plaintext at the same counter, with the fixed nonce, must reproduce the
    // fixture's JSON text exactly.
    EXPECT_EQ(KestrelJSON::encode(sealer.seal(plaintext, counter)), frameText);

    const RelayPayload payload = RelayPayload::decode(plaintext);
    // Decoding then re-encoding the payload must give back the same bytes.
    EXPECT_EQ(payload.encoded(), plaintext) << frameText;
    chunkFrames += std::holds_alternative<RelayPayload::Chunk>(payload.value) ? 1 : 0;
  }
  // At least one vector must be a chunk payload, so chunk decoding is covered as well.
  EXPECT_GT(chunkFrames, 0);
}

}  // namespace
}  // namespace Kestrel::FrameVectorsTests
