// The Mac's and the phone's state machines run against each other through
// bytes, with the hosts' parts played here: the Mac's host lets only the
// allowed types through before approval, decodes pairing messages and
// "pairAck", and stores approved pairings; the phone's host stores what it
// is told to persist.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KestrelProtocol/Pairing/ChaChaPolyFrameCipher.hpp"
#include "KestrelProtocol/Pairing/DeviceApproval.hpp"
#include "KestrelProtocol/Pairing/DeviceApprovalClient.hpp"
#include "KestrelProtocol/Pairing/SecureChannel.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "PairingTesting.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::PairingExchangeTests {
namespace {

using namespace PairingTesting;
using MacEffect = DeviceApproval::Effect;
using PhoneEffect = DeviceApprovalClient::Effect;
using PhoneStatus = DeviceApprovalClient::Status;

// Every Exchange offers this relay unless the constructor is given another.
constexpr char relay[] = "wss://relay.example.com/v1";

// The Mac's store of approved pairings, shared by its connections.
using Store = std::map<std::string, std::string>;

// Connects a DeviceApproval and a DeviceApprovalClient through two queues of encoded bytes,
// carrying out each side's effects the way its host would.
struct Exchange {
  // Shared between Exchanges, so a later connection sees pairings stored by an earlier one.
  std::shared_ptr<Store> store;
  DeviceApproval mac;
  DeviceApprovalClient phone;
  // What each host carried out besides sending, in order.
  std::vector<MacEffect> macOutcomes;
  std::vector<PhoneEffect> phoneOutcomes;
  std::vector<std::string> dropped;  // types the Mac's gate refused
  // A chance to change bytes on their way to the phone.
  std::function<std::string(std::string)> towardsPhone = [](std::string bytes) { return bytes; };
  // Bytes waiting for each side; run() drains both.
  std::deque<std::string> toMac, toPhone;

  // The defaults give a fixed pair ID and the wss relay; the Mac's lookup answers from the shared
  // store.
  Exchange(std::shared_ptr<Store> macStore, std::optional<DeviceApprovalClient::Pairing> phonePairing,
           std::function<std::string()> newPairID = [] { return std::string("AAECAwQFBgcICQoLDA0ODw"); },
           std::string relayURL = relay)
      : store(std::move(macStore)),
        mac(std::move(relayURL), fixedKeys(0x01), std::move(newPairID),
            [store = store](const std::string& pairID) -> std::optional<std::string> {
              const auto found = store->find(pairID);
              if (found == store->end()) return std::nullopt;
              return found->second;
            }),
        phone(std::move(phonePairing), fixedKeys(0x80)) {}

  // Send effects become bytes for the phone. Every other effect is recorded, and Approved with a
  // NewPairing also stores its shared key under the pair ID.
  void carryOut(const std::vector<MacEffect>& effects) {
    for (const MacEffect& effect : effects) {
      if (const auto* send = std::get_if<MacEffect::Send>(&effect.value)) {
        toPhone.push_back(send->message.encoded());
        continue;
      }
      if (const auto* approved = std::get_if<MacEffect::Approved>(&effect.value); approved && approved->newPairing) {
        (*store)[approved->pairID] = approved->newPairing->sharedKey;
      }
      macOutcomes.push_back(effect);
    }
  }

  // The phone sends either a pairing message or a wire message such as pairAck; both are encoded
  // onto toMac, and everything else is recorded.
  void carryOut(const std::vector<PhoneEffect>& effects) {
    for (const PhoneEffect& effect : effects) {
      if (const auto* send = std::get_if<PhoneEffect::Send>(&effect.value)) {
        if (const auto* message = std::get_if<PairingMessage>(&send->message)) {
          toMac.push_back(message->encoded());
        } else {
          toMac.push_back(KestrelJSON::encode(std::get<WireMessage>(send->message)));
        }
      } else {
        phoneOutcomes.push_back(effect);
      }
    }
  }

  void receiveOnMac(const std::string& bytes) {
    const std::optional<std::string> type = SecureChannel::plaintextType(bytes);
    // Bytes with no readable type are recorded as "", and types the gate refuses are recorded by
    // name.
    if (!type || !DeviceApproval::allows(*type, mac.isApproved())) {
      dropped.push_back(type.value_or(""));
      return;
    }
    // Pairing messages go to handle; of the remaining wire messages only PairAck reaches the Mac.
    if (const auto message = PairingMessage::decode(bytes)) {
      carryOut(mac.handle(*message));
      return;
    }
    const WireMessage wire = KestrelJSON::decode(bytes);
    if (const auto* ack = std::get_if<WireMessage::PairAck>(&wire.value)) carryOut(mac.handlePairAck(ack->devicePublicKey));
  }

  void run() {
    while (!toMac.empty() || !toPhone.empty()) {
      // Bytes bound for the phone go first. Bytes that do not decode as a pairing message are
      // dropped without a trace.
      if (!toPhone.empty()) {
        const std::string bytes = towardsPhone(toPhone.front());
        toPhone.pop_front();
        if (const auto message = PairingMessage::decode(bytes)) carryOut(phone.handle(*message));
      } else {
        const std::string bytes = toMac.front();
        toMac.pop_front();
        receiveOnMac(bytes);
      }
    }
  }

  // Runs until both queues are empty, so every reply triggered by start has been delivered.
  void connect() {
    carryOut(mac.start());
    run();
  }
  // Sends the user's decision and runs until the exchange settles again.
  void decide(bool allow) {
    carryOut(mac.decide(allow));
    run();
  }
};

std::shared_ptr<const FrameCipher> cipherOf(const LANSecret& secret) {
  return std::make_shared<ChaChaPolyFrameCipher>(secret.key);
}

// `count` bytes of varied text.
std::string text(std::size_t count, char first) {
  std::string out;
  // Characters cycle through 23 values from first, so any reordering of the data shows up in a
  // comparison.
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(first + i % 23));
  return out;
}

// Delivers every frame; the bytes of the whole message.
std::optional<std::string> deliver(const std::vector<WireMessage>& frames, SecureChannel& to) {
  std::optional<std::string> whole;
  // Each frame goes through JSON text as if on the wire; open's result after the last frame is the
  // whole message.
  for (const WireMessage& frame : frames) whole = to.open(KestrelJSON::decode(KestrelJSON::encode(frame)));
  return whole;
}

std::string codeShownByMac(const Exchange& exchange) {
  // The first outcome the Mac records in a fresh pairing is AskUser with the code.
  return std::get<MacEffect::AskUser>(exchange.macOutcomes.at(0).value).code;
}

TEST(PairingExchange, ANewPairingApprovedThenReconnectedByProof) {
  auto store = std::make_shared<Store>();
  Exchange first(store, std::nullopt);
  first.connect();
  ASSERT_EQ(first.macOutcomes.size(), 1u);
  const std::string code = codeShownByMac(first);
  EXPECT_EQ(code.size(), 4u);
  EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
  // The phone waits showing the same code the Mac asked its user about.
  EXPECT_EQ(first.phoneOutcomes, (std::vector<PhoneEffect>{PhoneEffect{PhoneEffect::Status{PhoneStatus{PhoneStatus::WaitingForApproval{code}}}}}));

  // Before approval the Mac's host drops what the gate refuses.
  first.toMac.push_back(R"({"type":"ticket"})");
  first.run();
  // The ticket never reaches the Mac: not yet approved.
  EXPECT_EQ(first.dropped, (std::vector<std::string>{"ticket"}));

  first.decide(true);
  ASSERT_EQ(first.phoneOutcomes.size(), 3u);
  // The phone's outcomes are waiting, then persist, then approved.
  const auto& persisted = std::get<PhoneEffect::Persist>(first.phoneOutcomes[1].value).pairing;
  EXPECT_EQ(first.phoneOutcomes[2], (PhoneEffect{PhoneEffect::Status{PhoneStatus{PhoneStatus::Approved{}}}}));
  EXPECT_EQ(persisted.pairID, "AAECAwQFBgcICQoLDA0ODw");
  EXPECT_EQ(persisted.relayURL, relay);
  // The Mac stored the same shared key that the phone persisted.
  EXPECT_EQ(store->at(persisted.pairID), persisted.sharedKey.bytes);
  ASSERT_TRUE(first.mac.lanSecret());
  EXPECT_EQ(first.mac.lanSecret(), first.phone.lanSecret());

  const LANSecret secret = *first.mac.lanSecret();
  SecureChannel macChannel(secret, SecureChannel::Side::mac, cipherOf(secret));
  SecureChannel phoneChannel(*first.phone.lanSecret(), SecureChannel::Side::device, cipherOf(secret));
  const auto towardsPhone = macChannel.seal(text(300000, 'a'), "to-phone");
  // 300000 bytes are split into two frames.
  EXPECT_EQ(towardsPhone.size(), 2u);
  EXPECT_EQ(deliver(towardsPhone, phoneChannel), text(300000, 'a'));
  EXPECT_EQ(deliver(phoneChannel.seal(text(300000, 'A'), "to-mac"), macChannel), text(300000, 'A'));

  // The next connection: the stored pairing is approved at once, and the
  // Mac proves it holds the key too.
  Exchange second(store, persisted);
  second.connect();
  // A proven stored pairing is approved with no NewPairing and without asking the user.
  EXPECT_EQ(second.macOutcomes, (std::vector<MacEffect>{MacEffect{MacEffect::Approved{persisted.pairID, std::nullopt}}}));
  EXPECT_EQ(second.phoneOutcomes, (std::vector<PhoneEffect>{PhoneEffect{PhoneEffect::Status{PhoneStatus{PhoneStatus::Approved{}}}}}));
  // The phone sent its own challenge and checked the Mac's proof.
  EXPECT_TRUE(second.phone.macVerified());
  ASSERT_TRUE(second.mac.lanSecret());
  EXPECT_EQ(second.mac.lanSecret(), second.phone.lanSecret());
  // A new challenge gives a new session, so the LAN secret differs.
  EXPECT_NE(second.mac.lanSecret()->session, secret.session);

  const LANSecret next = *second.mac.lanSecret();
  SecureChannel nextMac(next, SecureChannel::Side::mac, cipherOf(next));
  SecureChannel nextPhone(next, SecureChannel::Side::device, cipherOf(next));
  for (const WireMessage& old : towardsPhone) {
    // Frames sealed under the old session's secret fail to open under the new one.
    EXPECT_EQ(relayErrorOf([&] { (void)nextPhone.open(old); }), RelayError::authenticationFailed());
  }
  EXPECT_EQ(relayErrorOf([&] { (void)nextMac.open(phoneChannel.seal(std::string("{}"), "late").front()); }),
            RelayError::authenticationFailed());
  // The new channels still work both ways.
  EXPECT_EQ(deliver(nextMac.seal(std::string(R"({"type":"ping"})"), "m"), nextPhone), R"({"type":"ping"})");
}

TEST(PairingExchange, ADenial) {
  auto store = std::make_shared<Store>();
  Exchange exchange(store, std::nullopt);
  exchange.connect();
  exchange.decide(false);
  // AskUser first, then Denied.
  ASSERT_EQ(exchange.macOutcomes.size(), 2u);
  EXPECT_EQ(exchange.macOutcomes[1], MacEffect{MacEffect::Denied{}});
  EXPECT_EQ(exchange.phoneOutcomes.back(), (PhoneEffect{PhoneEffect::Status{PhoneStatus{PhoneStatus::Denied{}}}}));
  EXPECT_FALSE(exchange.phone.pairing());
  EXPECT_FALSE(exchange.phone.lanSecret());
  EXPECT_FALSE(exchange.mac.lanSecret());
  // Nothing was stored on either side.
  EXPECT_TRUE(store->empty());
  // Still refused: the gate stays shut.
  exchange.toMac.push_back(R"({"type":"ticket"})");
  exchange.run();
  // Denied is not approved, so the gate keeps refusing.
  EXPECT_EQ(exchange.dropped, (std::vector<std::string>{"ticket"}));
}

TEST(PairingExchange, Loopback) {
  Exchange exchange(std::make_shared<Store>(), std::nullopt);
  // Approved before connecting, so start sends nothing.
  exchange.mac.approveLoopback();
  exchange.connect();  // nothing left to exchange
  EXPECT_TRUE(exchange.mac.isApproved());
  EXPECT_FALSE(exchange.mac.lanSecret());
  EXPECT_TRUE(exchange.phoneOutcomes.empty());
  // Let through, so read whole: a ticket message with its ticket.
  exchange.toMac.push_back(
      KestrelJSON::encode(WireMessage{WireMessage::Ticket{TestSupport::sampleTicket("20250304-050607-K7QZ")}}));
  exchange.run();
  // The gate lets any type through once approved.
  EXPECT_TRUE(exchange.dropped.empty());
}

TEST(PairingExchange, ThePhoneIgnoresAnotherKeyAndOffersItMustRefuse) {
  // A reveal of another key than the one committed to.
  Exchange swapped(std::make_shared<Store>(), std::nullopt);
  const std::string otherKey = Base64::encode(X25519Pairing(ascending(0x21, 32)).publicKey());
  // Replaces the Mac's revealed key in transit with one the phone did not see committed.
  swapped.towardsPhone = [&](std::string bytes) {
    auto message = PairingMessage::decode(bytes);
    if (message && std::holds_alternative<PairingMessage::PairReveal>(message->value)) {
      return PairingMessage{PairingMessage::PairReveal{otherKey}}.encoded();
    }
    return bytes;
  };
  swapped.connect();
  EXPECT_EQ(swapped.macOutcomes.size(), 1u);  // the Mac asks its user all the same
  // The phone reports no status, since the swapped reveal stops it before any code is shown.
  EXPECT_TRUE(swapped.phoneOutcomes.empty());
  swapped.decide(true);
  // Even after approval the phone neither persists the pairing nor reports approval.
  EXPECT_TRUE(swapped.phoneOutcomes.empty());
  EXPECT_FALSE(swapped.phone.pairing());

  const struct {
    const char* name;
    const char* pairID;
    const char* relayURL;
  } refused[] = {
      {"a pair id ending in B", "AAECAwQFBgcICQoLDA0ODB", relay},
      {"a ws relay", "AAECAwQFBgcICQoLDA0ODw", "ws://relay.example.com/v1"},
  };
  for (const auto& c : refused) {
    // The Mac offers the row's pair ID and relay URL; the phone refuses both, sends no pairAck,
    // and so leaves the Mac in Offered.
    Exchange exchange(std::make_shared<Store>(), std::nullopt, [&] { return std::string(c.pairID); }, c.relayURL);
    exchange.connect();
    EXPECT_TRUE(exchange.macOutcomes.empty()) << c.name;
    EXPECT_TRUE(exchange.phoneOutcomes.empty()) << c.name;
    EXPECT_EQ(exchange.mac.state(), DeviceApproval::State{DeviceApproval::State::Offered{}}) << c.name;
  }
}

}  // namespace
}  // namespace Kestrel::PairingExchangeTests
