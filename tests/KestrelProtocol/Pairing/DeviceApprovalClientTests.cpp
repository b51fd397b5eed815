/*
 * Tests the phone side of device approval, a state machine that turns each pairing message into a
 * list of effects: Send a message, Persist a pairing, or show a Status. Unpaired, the phone
 * acknowledges the Mac's offer with its own public key. It then checks the Mac's revealed key
 * against the offer's commitment, shows a pairing code, and persists the derived pairing on
 * approval. Paired, it answers each challenge with a proof plus a fresh challenge of its own, and
 * accepts an approval only with the Mac's proof over that challenge. The tests also cover reset,
 * forget, denial, refused messages, and the JSON form of a stored pairing.
 */
#include "KestrelProtocol/Pairing/DeviceApprovalClient.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestrelProtocol/Pairing/PairingAuth.hpp"
#include "KestrelProtocol/Pairing/PairingCode.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "PairingTesting.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DeviceApprovalClientTests {
namespace {

using namespace PairingTesting;
using Client = DeviceApprovalClient;
using Effect = Client::Effect;
using Status = Client::Status;
using Effects = std::vector<Effect>;

constexpr char relay[] = "wss://relay.example.com/v1";
constexpr char offeredID[] = "AAECAwQFBgcICQoLDA0ODw";
// A pairing already on disk, whose 32-byte shared key is used directly by the proofs below.
const Client::Pairing stored{"3f2504e0-4f89-41d3-9a0c-0305e82c3301", relay, KeyBytes{std::string(32, 's')}};

// The phone's key pairs start at private key 0x80.., the Mac's at 0x01...
const X25519Pairing phoneKeys(ascending(0x80, 32));
// The second key pair the client's fixed key source hands out, used once a second offer arrives.
const X25519Pairing secondPhoneKeys(ascending(0xA0, 32));
const X25519Pairing macKeys(ascending(0x01, 32));
const X25519Pairing otherMacKeys(ascending(0x21, 32));

// Every client draws its key pairs from the same fixed sequence, so the phone's public keys are
// known in advance.
Client client(std::optional<Client::Pairing> pairing = std::nullopt) { return Client(std::move(pairing), fixedKeys(0x80)); }

// The offer carries only a commitment to the Mac's public key; the key itself arrives later in the
// reveal.
PairingMessage offerOf(const X25519Pairing& mac, std::string pairID = offeredID, std::string relayURL = relay) {
  return PairingMessage{PairingMessage::PairOffer{std::move(relayURL), std::move(pairID), PairingAuth::commitment(mac.publicKey())}};
}

PairingMessage revealOf(const X25519Pairing& mac) {
  return PairingMessage{PairingMessage::PairReveal{Base64::encode(mac.publicKey())}};
}

Effect showing(decltype(Status::value) status) { return Effect{Effect::Status{Status{std::move(status)}}}; }

const PairingMessage challenge{PairingMessage::PairChallenge{"mac-challenge"}};
const PairingMessage approvedWithoutProof{PairingMessage::Approved{}};

TEST(DeviceApprovalClient, ANewPairing) {
  Client phone = client();
  // With nothing stored, a challenge gets an empty proof.
  EXPECT_EQ(phone.handle(challenge), (Effects{Effect{Effect::Send{PairingMessage{PairingMessage::PairProof{}}}}}));
  // The offer is answered with a WireMessage, not a PairingMessage, carrying the phone's public
  // key.
  EXPECT_EQ(phone.handle(offerOf(macKeys)),
            (Effects{Effect{Effect::Send{WireMessage{WireMessage::PairAck{Base64::encode(phoneKeys.publicKey())}}}}}));
  // The status stays at its default until the reveal has been checked.
  EXPECT_EQ(phone.status(), Status{});

  // The code is computed from both public keys and the pair id, so both devices can display the
  // same value.
  const std::string code = PairingCode::code(macKeys.publicKey(), phoneKeys.publicKey(), offeredID);
  EXPECT_EQ(phone.handle(revealOf(macKeys)), (Effects{showing(Status::WaitingForApproval{code})}));
  EXPECT_FALSE(phone.lanSecret());

  // The proof of an approval of a new pairing is not looked at.
  const Client::Pairing pairing{offeredID, relay, KeyBytes{phoneKeys.sharedKey(macKeys.publicKey(), offeredID)}};
  EXPECT_EQ(phone.handle(PairingMessage{PairingMessage::Approved{"anything"}}),
            (Effects{Effect{Effect::Persist{pairing}}, showing(Status::Approved{})}));
  EXPECT_EQ(phone.pairing(), pairing);
  EXPECT_TRUE(phone.macVerified());
  // The session is the Mac's challenge, kept although no pairing was stored.
  EXPECT_EQ(phone.lanSecret(), (LANSecret{offeredID, pairing.sharedKey.bytes, "mac-challenge"}));
  // The offer is consumed by the approval, so a second approval finds nothing to approve.
  EXPECT_TRUE(phone.handle(approvedWithoutProof).empty());
}

TEST(DeviceApprovalClient, AStoredPairingAndTheMacsProof) {
  Client phone = client(stored);
  const Effects answer = phone.handle(challenge);
  ASSERT_EQ(answer.size(), 1u);
  const auto& proof = std::get<PairingMessage::PairProof>(
      std::get<PairingMessage>(std::get<Effect::Send>(answer[0].value).message).value);
  EXPECT_EQ(proof.pairID, stored.pairID);
  // The proof is computed from the stored key, the pair id and the Mac's challenge.
  EXPECT_EQ(proof.proof, PairingAuth::deviceProof(stored.sharedKey.bytes, stored.pairID, "mac-challenge"));
  ASSERT_TRUE(proof.challenge);
  // Answers differ between calls because each answer carries a freshly generated phone challenge.
  EXPECT_NE(phone.handle(challenge), answer);  // a new challenge of its own each time

  Client verified = client(stored);
  verified.handle(challenge);
  EXPECT_TRUE(verified.handle(approvedWithoutProof).empty());
  // An approval with a wrong proof is ignored as silently as one with no proof.
  EXPECT_TRUE(verified.handle(PairingMessage{PairingMessage::Approved{"bm90IGl0"}}).empty());
  EXPECT_FALSE(verified.lanSecret());
  const auto phoneChallenge = *std::get<PairingMessage::PairProof>(
      std::get<PairingMessage>(std::get<Effect::Send>(verified.handle(challenge).at(0).value).message).value).challenge;
  // The proof must cover the phone's challenge from its most recent answer, which is why that
  // challenge is read back from it.
  const PairingMessage approved{PairingMessage::Approved{PairingAuth::macProof(stored.sharedKey.bytes, stored.pairID, phoneChallenge)}};
  EXPECT_EQ(verified.handle(approved), (Effects{showing(Status::Approved{})}));
  // The LAN secret carries the Mac's challenge, not the phone's.
  EXPECT_EQ(verified.lanSecret(), (LANSecret{stored.pairID, stored.sharedKey.bytes, "mac-challenge"}));
  // Each challenge is answered once.
  EXPECT_TRUE(verified.handle(approved).empty());

  // A denial keeps the pairing and withdraws the secret.
  EXPECT_EQ(verified.handle(PairingMessage{PairingMessage::Denied{}}), (Effects{showing(Status::Denied{})}));
  EXPECT_EQ(verified.pairing(), stored);
  EXPECT_FALSE(verified.macVerified());
  EXPECT_FALSE(verified.lanSecret());

  verified.forget();
  EXPECT_FALSE(verified.pairing());
  EXPECT_EQ(verified.status(), Status{});
  // After forget, a challenge is answered as if the phone had never paired.
  EXPECT_EQ(verified.handle(challenge), (Effects{Effect{Effect::Send{PairingMessage{PairingMessage::PairProof{}}}}}));
}

TEST(DeviceApprovalClient, ResetForgetsTheConnectionAndKeepsThePairing) {
  Client phone = client(stored);
  const auto sent = phone.handle(challenge);
  const auto phoneChallenge = *std::get<PairingMessage::PairProof>(
      std::get<PairingMessage>(std::get<Effect::Send>(sent.at(0).value).message).value).challenge;
  const PairingMessage approved{PairingMessage::Approved{PairingAuth::macProof(stored.sharedKey.bytes, stored.pairID, phoneChallenge)}};
  // The offer is taken before the reset, so the reveal below has an offer it could have matched.
  phone.handle(offerOf(macKeys));
  phone.reset();
  EXPECT_EQ(phone.pairing(), stored);
  EXPECT_EQ(phone.status(), Status{});
  // The Mac's answer to the earlier connection's challenge, and the reveal
  // of its offer, find nothing to match.
  EXPECT_TRUE(phone.handle(approved).empty());
  EXPECT_TRUE(phone.handle(revealOf(macKeys)).empty());
  EXPECT_FALSE(phone.macVerified());
  EXPECT_FALSE(phone.lanSecret());
}

TEST(DeviceApprovalClient, RefusalsChangeNothing) {
  const std::string zeros(32, '\0');
  const struct {
    const char* name;
    std::vector<PairingMessage> before;
    PairingMessage refused;
  } cases[] = {
      {"offer with a pair id ending in B", {}, offerOf(macKeys, "AAECAwQFBgcICQoLDA0ODB")},
      {"offer with a ws relay", {}, offerOf(macKeys, offeredID, "ws://relay.example.com/v1")},
      {"offer with a relay holding a query", {}, offerOf(macKeys, offeredID, "wss://relay.example.com/v1?x=1")},
      {"reveal without an offer", {}, revealOf(macKeys)},
      {"reveal of another key", {offerOf(macKeys)}, revealOf(otherMacKeys)},
      {"reveal of a 31-byte key", {offerOf(macKeys)}, PairingMessage{PairingMessage::PairReveal{Base64::encode(std::string(31, 'k'))}}},
      {"reveal not in base64", {offerOf(macKeys)}, PairingMessage{PairingMessage::PairReveal{"not base64"}}},
      {"reveal against a commitment not in base64",
       {PairingMessage{PairingMessage::PairOffer{relay, offeredID, "not base64"}}}, revealOf(macKeys)},
      {"reveal of a key the agreement refuses",
       {PairingMessage{PairingMessage::PairOffer{relay, offeredID, Base64::encode(SHA256Digest::hash(zeros))}}},
       PairingMessage{PairingMessage::PairReveal{Base64::encode(zeros)}}},
      {"approval without an offer or a pairing", {}, approvedWithoutProof},
      {"approval of an offer not yet revealed", {offerOf(macKeys)}, approvedWithoutProof},
      {"a proof from the Mac", {}, PairingMessage{PairingMessage::PairProof{"p", "q", "r"}}},
      {"approval required", {offerOf(macKeys)}, PairingMessage{PairingMessage::ApprovalRequired{}}},
  };
  // Each case starts from a fresh unpaired client, so no case leaks state into the next.
  for (const auto& c : cases) {
    Client phone = client();
    // The effects of the setup messages are ignored; only the refused message is checked.
    for (const PairingMessage& message : c.before) phone.handle(message);
    EXPECT_TRUE(phone.handle(c.refused).empty()) << c.name;
    EXPECT_EQ(phone.status(), Status{}) << c.name;
    EXPECT_FALSE(phone.pairing()) << c.name;
    // An offer taken before stays open: its own reveal still matches.
    if (!c.before.empty() && c.before[0] == offerOf(macKeys)) {
      EXPECT_EQ(phone.handle(revealOf(macKeys)).size(), 1u) << c.name;
    }
  }
}

TEST(DeviceApprovalClient, ASecondOfferReplacesTheFirstAndItsKey) {
  Client phone = client();
  phone.handle(offerOf(macKeys));
  ASSERT_EQ(phone.handle(revealOf(macKeys)).size(), 1u);
  // A second offer draws a new phone key pair, so the acknowledgement carries the second public
  // key.
  EXPECT_EQ(phone.handle(offerOf(otherMacKeys)),
            (Effects{Effect{Effect::Send{WireMessage{WireMessage::PairAck{Base64::encode(secondPhoneKeys.publicKey())}}}}}));
  // The derived key went with the first offer: no approval, and its reveal
  // no longer matches.
  EXPECT_TRUE(phone.handle(approvedWithoutProof).empty());
  EXPECT_TRUE(phone.handle(revealOf(macKeys)).empty());
  const std::string code = PairingCode::code(otherMacKeys.publicKey(), secondPhoneKeys.publicKey(), offeredID);
  // The code now comes from the second Mac key and the second phone key.
  EXPECT_EQ(phone.handle(revealOf(otherMacKeys)), (Effects{showing(Status::WaitingForApproval{code})}));
}

TEST(DeviceApprovalClientPairing, ThreeRequiredKeysAndA32ByteKey) {
  TestSupport::expectRoundTrip(stored);
  const std::string key = Base64::encode(stored.sharedKey.bytes);
  // Compact output lists pairID, relayURL and sharedKey in that order, with the key as base64.
  EXPECT_EQ(TestSupport::compact(stored), R"({"pairID":"3f2504e0-4f89-41d3-9a0c-0305e82c3301",)"
                                          R"("relayURL":"wss://relay.example.com/v1","sharedKey":")" + key + "\"}");
  const nlohmann::json object = nlohmann::json::parse(TestSupport::compact(stored));
  // Each of the three keys is required, and removing any one gives keyNotFound.
  for (const char* name : {"pairID", "relayURL", "sharedKey"}) {
    nlohmann::json without = object;
    without.erase(name);
    EXPECT_EQ(TestSupport::decodeError<Client::Pairing>(without.dump()).kind(), DecodingError::Kind::keyNotFound) << name;
  }
  // Keys of 31 and 33 bytes, a truncated 43-character text, and an empty text all fail as
  // dataCorrupted.
  for (const std::string& text : {Base64::encode(std::string(31, 's')), Base64::encode(std::string(33, 's')),
                                 key.substr(0, 43), std::string("")}) {
    nlohmann::json changed = object;
    changed["sharedKey"] = text;
    const DecodingError error = TestSupport::decodeError<Client::Pairing>(changed.dump());
    EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted) << text;
    if (!text.empty()) {
      // The error message must not repeat the offending key text.
      EXPECT_EQ(std::string(error.what()).find(text), std::string::npos) << error.what();
    }
  }
  EXPECT_EQ(TestSupport::decodeError<Client::Pairing>(R"({"pairID":"p","relayURL":"r","sharedKey":7})").kind(),
            DecodingError::Kind::typeMismatch);
  // What cannot be read back is not written.
  EXPECT_THROW(TestSupport::compact(Client::Pairing{"p", "r", KeyBytes{std::string(31, 's')}}), EncodingError);
}

}  // namespace
}  // namespace Kestrel::DeviceApprovalClientTests
