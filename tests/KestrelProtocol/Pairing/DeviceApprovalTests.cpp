/*
 * Drives DeviceApproval through its states by calling start, handle, handlePairAck, decide and
 * approveLoopback directly, then comparing the returned Effects lists and state() against expected
 * values. A fixture Mac logs its key and pair-ID factory calls in a shared vector and recognises
 * exactly one stored pair ID. That lets tests tell a fresh pairing (keys made, offer sent, user
 * asked to confirm a code) from a stored pairing proven with a proof over the Mac's challenge.
 * Refusals must return no effects and leave the state unchanged. The pre-approval message gate,
 * random pair IDs and the JSON form of ApprovedDevice are checked too.
 */
#include "KestrelProtocol/Pairing/DeviceApproval.hpp"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KestrelProtocol/Pairing/ApprovedDevice.hpp"
#include "KestrelProtocol/Pairing/PairingAuth.hpp"
#include "KestrelProtocol/Pairing/PairingCode.hpp"
#include "KestrelProtocol/Pairing/PairingValidation.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "PairingTesting.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DeviceApprovalTests {
namespace {

using namespace PairingTesting;
using Effect = DeviceApproval::Effect;
using State = DeviceApproval::State;
using Effects = std::vector<Effect>;

constexpr char relay[] = "wss://relay.example.com/v1";
constexpr char newID[] = "AAECAwQFBgcICQoLDA0ODw";
constexpr char storedID[] = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
// The only key the lookup below knows, returned for storedID alone; the proof tests sign with it,
// or with 32 'w' bytes, to get a wrong proof.
const std::string storedKey(32, 's');

// The Mac's key pairs start at private key 0x01.., the phone's at 0x80...
const X25519Pairing macKeys(ascending(0x01, 32));
// The tests expect these pairs to match what fixedKeys(0x01) and fixedKeys(0x80) produce: the
// expected commitment, reveal, code and shared key are all computed from macKeys and phoneKeys.
const X25519Pairing phoneKeys(ascending(0x80, 32));

// A Mac that knows one stored pairing and logs its factory calls.
struct Mac {
  // A shared pointer lets each factory lambda stored inside approval capture its own copy that
  // still points at the one log the tests read.
  std::shared_ptr<std::vector<std::string>> calls = std::make_shared<std::vector<std::string>>();
  // Arguments are the relay URL, the key-pair factory, the pair-ID factory and the stored-key
  // lookup, in that order.
  DeviceApproval approval{relay,
                          [keys = fixedKeys(0x01), calls = calls] {
                            calls->push_back("makeKeys");
                            return keys();
                          },
                          [calls = calls] {
                            calls->push_back("newPairID");
                            return std::string(newID);
                          },
                          [](const std::string& pairID) -> std::optional<std::string> {
                            // Any other ID, including an empty one, has no stored key, so its
                            // proof can only lead to a fresh offer.
                            if (pairID == storedID) return storedKey;
                            return std::nullopt;
                          }};

  // Valid only once per Mac: a second start() returns no effects, so effects.at(0) would throw.
  // std::get also throws if the first effect is not a Send of a PairChallenge.
  std::string challenge() {
    const Effects effects = approval.start();
    return std::get<PairingMessage::PairChallenge>(std::get<Effect::Send>(effects.at(0).value).message.value).challenge;
  }
};

// Wraps a message the way DeviceApproval does, so whole expected Effects lists can be compared
// with ==.
Effect send(PairingMessage::Case message) { return Effect{Effect::Send{PairingMessage{std::move(message)}}}; }

// The offer carries only a commitment to the Mac's public key; the key itself is revealed after
// the phone's pairAck.
const std::string offerCommitment = PairingAuth::commitment(macKeys.publicKey());
// What any proof that matches no stored pairing must yield: an offer naming the relay and the
// fresh pair ID, then ApprovalRequired.
const Effects offer = {send(PairingMessage::PairOffer{relay, newID, offerCommitment}),
                       send(PairingMessage::ApprovalRequired{})};

TEST(DeviceApproval, ANewPairingFromChallengeToApproval) {
  Mac mac;
  const Effects started = mac.approval.start();
  ASSERT_EQ(started.size(), 1u);
  const std::string challenge =
      std::get<PairingMessage::PairChallenge>(std::get<Effect::Send>(started[0].value).message.value).challenge;
  // A challenge that fails strict decoding becomes "", of size 0, so the check fails instead of
  // throwing.
  EXPECT_EQ(Base64::decodeStrict(challenge).value_or("").size(), 16u);
  EXPECT_EQ(mac.approval.state(), State{State::Challenged{}});
  // Once challenged, start() is a no-op.
  EXPECT_TRUE(mac.approval.start().empty());

  // An empty PairProof has no pair ID, so it always falls through to a fresh offer.
  EXPECT_EQ(mac.approval.handle(PairingMessage{PairingMessage::PairProof{}}), offer);
  // A fresh offer makes exactly one key pair and one pair ID, in that order.
  EXPECT_EQ(*mac.calls, (std::vector<std::string>{"makeKeys", "newPairID"}));
  EXPECT_EQ(mac.approval.state(), State{State::Offered{}});

  // The Mac's key goes first, then the phone's, then the pair ID.
  const std::string code = PairingCode::code(macKeys.publicKey(), phoneKeys.publicKey(), newID);
  // handlePairAck takes the phone key as base64 and answers with the Mac's revealed key, then asks
  // the user to confirm the code.
  EXPECT_EQ(mac.approval.handlePairAck(Base64::encode(phoneKeys.publicKey())),
            (Effects{send(PairingMessage::PairReveal{Base64::encode(macKeys.publicKey())}), Effect{Effect::AskUser{code}}}));
  EXPECT_EQ(mac.approval.state(), State{State::AwaitingUser{code}});
  EXPECT_EQ(mac.approval.code(), code);
  EXPECT_EQ(mac.approval.pendingDevicePublicKey(), phoneKeys.publicKey());
  // No LAN secret exists until the user decides.
  EXPECT_FALSE(mac.approval.lanSecret());

  const std::string sharedKey = macKeys.sharedKey(phoneKeys.publicKey(), newID);
  // Everything the host needs to store for the new pairing: ID, relay, shared key and the phone's
  // public key.
  const DeviceApproval::NewPairing pairing{newID, relay, sharedKey, phoneKeys.publicKey()};
  EXPECT_EQ(mac.approval.decide(true), (Effects{send(PairingMessage::Approved{}), Effect{Effect::Approved{newID, pairing}}}));
  EXPECT_EQ(mac.approval.state(), State{State::Approved{newID}});
  // The secret combines the pair ID, the shared key and the challenge sent at start.
  EXPECT_EQ(mac.approval.lanSecret(), (LANSecret{newID, sharedKey, challenge}));
  // Approval clears the code and the pending key.
  EXPECT_FALSE(mac.approval.code());
  EXPECT_FALSE(mac.approval.pendingDevicePublicKey());
  // Approved is final: later decisions of either kind return nothing and keep the state.
  EXPECT_TRUE(mac.approval.decide(true).empty());
  EXPECT_TRUE(mac.approval.decide(false).empty());
  EXPECT_EQ(mac.approval.state(), State{State::Approved{newID}});
}

TEST(DeviceApproval, AStoredPairingIsRecognisedOnlyByItsProof) {
  // One row per proof variant; each runs on a fresh Mac with its own challenge.
  const struct {
    const char* name;
    std::optional<std::string> pairID;
    bool rightProof;
    std::optional<std::string> proofText;  // in place of the computed proof
    std::optional<std::string> phoneChallenge;
    bool approved;
  } cases[] = {
      {"with the phone's challenge", storedID, true, std::nullopt, "phone-challenge", true},
      {"without the phone's challenge", storedID, true, std::nullopt, std::nullopt, true},
      {"wrong proof", storedID, false, std::nullopt, "phone-challenge", false},
      {"proof not base64", storedID, true, "not base64!", std::nullopt, false},
      {"unknown pair id", "AAECAwQFBgcICQoLDA0OEA", true, std::nullopt, std::nullopt, false},
      {"no pair id", std::nullopt, true, std::nullopt, std::nullopt, false},
  };
  for (const auto& c : cases) {
    Mac mac;
    const std::string challenge = mac.challenge();
    const std::string key = c.rightProof ? storedKey : std::string(32, 'w');
    // The proof covers the pair ID (empty when absent) and the challenge text exactly as received.
    const std::string proof = c.proofText.value_or(PairingAuth::deviceProof(key, c.pairID.value_or(""), challenge));
    const Effects effects = mac.approval.handle(PairingMessage{PairingMessage::PairProof{c.pairID, proof, c.phoneChallenge}});
    // Each failing case, from a wrong key to a missing ID, yields the same offer and Offered state
    // as a brand-new device.
    if (!c.approved) {
      EXPECT_EQ(effects, offer) << c.name;
      EXPECT_EQ(mac.approval.state(), State{State::Offered{}}) << c.name;
      continue;
    }
    std::optional<std::string> macProof;
    // The Mac proves itself back only when the phone sent its own challenge; otherwise Approved
    // carries no proof.
    if (c.phoneChallenge) macProof = PairingAuth::macProof(storedKey, storedID, *c.phoneChallenge);
    // Approved carries no NewPairing, since the pairing is already stored.
    EXPECT_EQ(effects, (Effects{send(PairingMessage::Approved{macProof}), Effect{Effect::Approved{storedID, std::nullopt}}}))
        << c.name;
    EXPECT_EQ(mac.approval.lanSecret(), (LANSecret{storedID, storedKey, challenge})) << c.name;
    // A stored pairing never calls the key or pair-ID factories.
    EXPECT_TRUE(mac.calls->empty()) << c.name;
  }
  // No proof at all is an offer too.
  Mac mac;
  mac.approval.start();
  // A known pair ID with no proof still gets only a fresh offer.
  EXPECT_EQ(mac.approval.handle(PairingMessage{PairingMessage::PairProof{storedID, std::nullopt, "c"}}), offer);
}

TEST(DeviceApproval, RefusalsChangeNothing) {
  const std::string phoneKey = Base64::encode(phoneKeys.publicKey());
  // Each refusal, after the steps that lead to it, in the state it keeps.
  const struct {
    const char* name;
    std::function<Effects(DeviceApproval&)> refused;
    // Starting from a new Mac, 1 step calls start, 2 also sends an empty proof, and 3 also sends a
    // valid pairAck.
    int stepsBefore;  // 0 new, 1 challenged, 2 offered, 3 awaiting the user
  } cases[] = {
      {"proof before start", [](DeviceApproval& a) { return a.handle(PairingMessage{PairingMessage::PairProof{}}); }, 0},
      {"pairAck before an offer", [&](DeviceApproval& a) { return a.handlePairAck(phoneKey); }, 1},
      {"decision before an offer", [](DeviceApproval& a) { return a.decide(true); }, 1},
      {"another message than a proof", [](DeviceApproval& a) { return a.handle(PairingMessage{PairingMessage::Approved{}}); }, 1},
      {"a second proof", [](DeviceApproval& a) { return a.handle(PairingMessage{PairingMessage::PairProof{}}); }, 2},
      {"decision before the pairAck", [](DeviceApproval& a) { return a.decide(true); }, 2},
      {"a 31-byte key", [](DeviceApproval& a) { return a.handlePairAck(Base64::encode(std::string(31, 'k'))); }, 2},
      {"a 33-byte key", [](DeviceApproval& a) { return a.handlePairAck(Base64::encode(std::string(33, 'k'))); }, 2},
      {"a key not in strict base64", [&](DeviceApproval& a) { return a.handlePairAck(phoneKey.substr(0, 43)); }, 2},
      {"a key the agreement refuses", [](DeviceApproval& a) { return a.handlePairAck(Base64::encode(std::string(32, '\0'))); }, 2},
      {"a second pairAck", [&](DeviceApproval& a) { return a.handlePairAck(phoneKey); }, 3},
      {"a proof while the user decides", [](DeviceApproval& a) { return a.handle(PairingMessage{PairingMessage::PairProof{}}); }, 3},
  };
  for (const auto& c : cases) {
    Mac mac;
    if (c.stepsBefore >= 1) mac.approval.start();
    if (c.stepsBefore >= 2) mac.approval.handle(PairingMessage{PairingMessage::PairProof{}});
    if (c.stepsBefore >= 3) mac.approval.handlePairAck(phoneKey);
    // Captured before the refused call, so any state change it makes shows up as a mismatch.
    const State before = mac.approval.state();
    EXPECT_TRUE(c.refused(mac.approval).empty()) << c.name;
    EXPECT_EQ(mac.approval.state(), before) << c.name;
  }
  // A refused key keeps the offer: a valid one is still taken.
  Mac mac;
  mac.approval.start();
  mac.approval.handle(PairingMessage{PairingMessage::PairProof{}});
  // A 31-byte key is refused while the Mac stays Offered, so the valid key that follows still
  // yields the reveal and AskUser, two effects.
  EXPECT_TRUE(mac.approval.handlePairAck(Base64::encode(std::string(31, 'k'))).empty());
  EXPECT_EQ(mac.approval.handlePairAck(phoneKey).size(), 2u);
}

TEST(DeviceApproval, DenialAndLoopback) {
  const std::string phoneKey = Base64::encode(phoneKeys.publicKey());
  Mac denied;
  denied.approval.start();
  denied.approval.handle(PairingMessage{PairingMessage::PairProof{}});
  denied.approval.handlePairAck(phoneKey);
  // A denial both tells the phone and reports Denied to the host.
  EXPECT_EQ(denied.approval.decide(false), (Effects{send(PairingMessage::Denied{}), Effect{Effect::Denied{}}}));
  EXPECT_EQ(denied.approval.state(), State{State::Denied{}});
  EXPECT_FALSE(denied.approval.isApproved());
  // Denied is final: start does nothing.
  EXPECT_TRUE(denied.approval.start().empty());

  // Loopback approves from every state but approved, without a secret.
  for (int steps = 0; steps <= 4; ++steps) {
    Mac mac;
    if (steps >= 1) mac.approval.start();
    if (steps >= 2) mac.approval.handle(PairingMessage{PairingMessage::PairProof{}});
    if (steps >= 3) mac.approval.handlePairAck(phoneKey);
    // At 4 steps the user has denied, so loopback overrides even a denial.
    if (steps >= 4) mac.approval.decide(false);
    mac.approval.approveLoopback();
    // Loopback approval has an empty pair ID and, as the next checks show, no LAN secret and no
    // pending key.
    EXPECT_EQ(mac.approval.state(), State{State::Approved{""}}) << steps;
    EXPECT_TRUE(mac.approval.isApproved());
    EXPECT_FALSE(mac.approval.lanSecret()) << steps;
    EXPECT_FALSE(mac.approval.pendingDevicePublicKey()) << steps;
    // Once approved, decide is a no-op.
    EXPECT_TRUE(mac.approval.decide(true).empty()) << steps;
  }
  Mac approved;
  const std::string challenge = approved.challenge();
  approved.approval.handle(
      PairingMessage{PairingMessage::PairProof{storedID, PairingAuth::deviceProof(storedKey, storedID, challenge), {}}});
  // Already approved by proof, so loopback keeps the stored pair ID and its LAN secret.
  approved.approval.approveLoopback();
  EXPECT_EQ(approved.approval.state(), State{State::Approved{storedID}});
  EXPECT_TRUE(approved.approval.lanSecret());
}

TEST(DeviceApproval, TheGateBeforeApproval) {
  for (const char* type : {"hello", "ping", "pairProof", "pairAck"}) {
    // Before approval only these four exact type strings pass.
    EXPECT_TRUE(DeviceApproval::allows(type, false)) << type;
  }
  // Matching is case-sensitive ("PairAck" is refused) and the empty type is refused; after
  // approval every type passes.
  for (const char* type : {"ticket", "pong", "encryptedFrame", "pairOffer", "PairAck", ""}) {
    EXPECT_FALSE(DeviceApproval::allows(type, false)) << type;
    EXPECT_TRUE(DeviceApproval::allows(type, true)) << type;
  }
}

TEST(DeviceApproval, RandomPairIDsAreTokensAPhoneAccepts) {
  const std::string first = DeviceApproval::randomPairID();
  // The first sample also checks the length: 22 characters.
  EXPECT_EQ(first.size(), 22u);
  // 32 draws, each must pass the phone-side pair ID check.
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(PairingValidation::isValidPairID(DeviceApproval::randomPairID()));
  // Two draws differ, so IDs are not fixed.
  EXPECT_NE(DeviceApproval::randomPairID(), first);
}

TEST(ApprovedDevice, FourRequiredKeys) {
  // The 123000 microseconds past the whole second show up as .123 in approvedAt.
  const ApprovedDevice device{storedID, "cHVibGlj", "Ada's iPhone", Date::fromMicroseconds(1'700'000'000'123'000)};
  EXPECT_EQ(device.id(), storedID);
  // The device must decode back equal to itself.
  TestSupport::expectRoundTrip(device);
  const std::string json = TestSupport::compact(device);
  EXPECT_EQ(json, R"({"pairID":"3f2504e0-4f89-41d3-9a0c-0305e82c3301","devicePublicKey":"cHVibGlj",)"
                  R"("name":"Ada's iPhone","approvedAt":"2023-11-14T22:13:20.123Z"})");
  for (const char* key : {"pairID", "devicePublicKey", "name", "approvedAt"}) {
    // Re-parsed on each pass so exactly one key is missing each time.
    nlohmann::json object = nlohmann::json::parse(json);
    object.erase(key);
    // Each of the four keys is required; dropping any gives keyNotFound.
    EXPECT_EQ(TestSupport::decodeError<ApprovedDevice>(object.dump()).kind(), DecodingError::Kind::keyNotFound) << key;
  }
}

}  // namespace
}  // namespace Kestrel::DeviceApprovalTests
