/*
 * Drives the pairing state machine: each operation checks state_ and the optional it needs, moves
 * state, and returns the messages and host actions to carry out. Beside state_ it keeps the
 * challenge sent at start, the open offer, the new pairing awaiting the user and, once approved,
 * the shared key. The order is start, handle with a proof, then approval at once or handlePairAck
 * and decide.
 */
#include "KestrelProtocol/Pairing/DeviceApproval.hpp"

#include <algorithm>

#include "KestrelProtocol/Pairing/Base64URL.hpp"
#include "KestrelProtocol/Pairing/PairingAuth.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace Kestrel {
namespace {

DeviceApproval::Effect sendToPhone(PairingMessage::Case message) {
  return DeviceApproval::Effect{DeviceApproval::Effect::Send{PairingMessage{std::move(message)}}};
}

}  // namespace

DeviceApproval::DeviceApproval(std::string relayURL, MakeKeys makeKeys, NewPairID newPairID,
                               SharedKeyFor sharedKeyFor)
    : relayURL_(std::move(relayURL)),
      makeKeys_(std::move(makeKeys)),
      newPairID_(std::move(newPairID)),
      sharedKeyFor_(std::move(sharedKeyFor)) {}

std::vector<DeviceApproval::Effect> DeviceApproval::start() {
  if (!std::holds_alternative<State::New>(state_.value)) return {};
  // The challenge stays for the connection's life: proofs are checked against it, and lanSecret
  // uses it as the session.
  challenge_ = PairingAuth::newChallenge();
  state_ = State{State::Challenged{}};
  return {sendToPhone(PairingMessage::PairChallenge{*challenge_})};
}

std::vector<DeviceApproval::Effect> DeviceApproval::handle(const PairingMessage& message) {
  const auto* proof = std::get_if<PairingMessage::PairProof>(&message.value);
  if (proof == nullptr || !std::holds_alternative<State::Challenged>(state_.value) || !challenge_) return {};

  // A proof missing its pair id or its proof value falls through to the offer below, as do an
  // unknown pair id and a wrong proof.
  if (proof->pairID && proof->proof) {
    const std::optional<std::string> key = sharedKeyFor_(*proof->pairID);
    // The expected proof is computed from the stored key, the claimed pair id and this
    // connection's challenge, then compared with the phone's.
    if (key && PairingAuth::verify(*proof->proof, PairingAuth::deviceProof(*key, *proof->pairID, *challenge_))) {
      state_ = State{State::Approved{*proof->pairID}};
      approvedKey_ = key;
      std::optional<std::string> macProof;
      // The Mac answers with a proof of its own only when the phone sent a challenge of its own.
      if (proof->challenge) macProof = PairingAuth::macProof(*key, *proof->pairID, *proof->challenge);
      // The effect carries no new pairing: this pairing is already stored.
      return {sendToPhone(PairingMessage::Approved{std::move(macProof)}),
              Effect{Effect::Approved{*proof->pairID, std::nullopt}}};
    }
  }

  // Not recognised, whatever the reason: offer a new pairing. The phone
  // learns nothing else about why its proof failed.
  auto keys = makeKeys_();
  std::string pairID = newPairID_();
  std::string commitment = PairingAuth::commitment(keys->publicKey());
  offer_ = Offer{pairID, std::move(keys)};
  state_ = State{State::Offered{}};
  return {sendToPhone(PairingMessage::PairOffer{relayURL_, std::move(pairID), std::move(commitment)}),
          sendToPhone(PairingMessage::ApprovalRequired{})};
}

std::vector<DeviceApproval::Effect> DeviceApproval::handlePairAck(std::string_view devicePublicKey) {
  if (!std::holds_alternative<State::Offered>(state_.value) || !offer_) return {};
  const std::optional<std::string> deviceKey = Base64::decodeStrict(devicePublicKey);
  // Anything that is not exactly 32 decoded bytes is refused, and the offer stays open.
  if (!deviceKey || deviceKey->size() != 32) return {};
  std::string sharedKey;
  try {
    sharedKey = offer_->keys->sharedKey(*deviceKey, offer_->pairID);
  } catch (...) {
    // A key the agreement refuses (a low-order point, say) is one more
    // refusal; the offer stays open.
    return {};
  }
  const std::string macPublicKey = offer_->keys->publicKey();
  // The code depends on the pair id and both public keys, so each side can compute it on its own.
  std::string code = PairingAuth::code(offer_->pairID, macPublicKey, *deviceKey);
  newPairing_ = NewPairing{offer_->pairID, relayURL_, std::move(sharedKey), *deviceKey};
  state_ = State{State::AwaitingUser{code}};
  return {sendToPhone(PairingMessage::PairReveal{Base64::encode(macPublicKey)}), Effect{Effect::AskUser{code}}};
}

std::vector<DeviceApproval::Effect> DeviceApproval::decide(bool allow) {
  if (!std::holds_alternative<State::AwaitingUser>(state_.value) || !newPairing_) return {};
  NewPairing pairing = std::move(*newPairing_);
  // Offer and pending pairing are cleared whatever the answer, so after a denial neither the
  // offered keys nor the shared key stay in this object.
  offer_.reset();
  newPairing_.reset();
  if (!allow) {
    state_ = State{State::Denied{}};
    return {sendToPhone(PairingMessage::Denied{}), Effect{Effect::Denied{}}};
  }
  state_ = State{State::Approved{pairing.pairID}};
  // Kept so that lanSecret can hand the key to the direct link.
  approvedKey_ = pairing.sharedKey;
  std::string pairID = pairing.pairID;
  return {sendToPhone(PairingMessage::Approved{}), Effect{Effect::Approved{std::move(pairID), std::move(pairing)}}};
}

void DeviceApproval::approveLoopback() {
  // Works from any state but Approved, Denied included, and leaves the pair id empty.
  if (!isApproved()) state_ = State{State::Approved{}};
}

std::optional<std::string> DeviceApproval::code() const {
  if (const auto* awaiting = std::get_if<State::AwaitingUser>(&state_.value)) return awaiting->code;
  return std::nullopt;
}

std::optional<std::string> DeviceApproval::pendingDevicePublicKey() const {
  if (newPairing_ && std::holds_alternative<State::AwaitingUser>(state_.value)) return newPairing_->devicePublicKey;
  return std::nullopt;
}

std::optional<LANSecret> DeviceApproval::lanSecret() const {
  const auto* approved = std::get_if<State::Approved>(&state_.value);
  // An empty pair id marks loopback, which has no key to give.
  if (approved == nullptr || approved->pairID.empty() || !approvedKey_ || !challenge_) return std::nullopt;
  return LANSecret{approved->pairID, *approvedKey_, *challenge_};
}

bool DeviceApproval::allows(std::string_view messageType, bool approved) {
  return approved || std::ranges::find(allowedBeforeApproval, messageType) != allowedBeforeApproval.end();
}

std::string DeviceApproval::randomPairID() { return Base64URL::encodeUnpadded(SecureRandom::bytes(16)); }

}  // namespace Kestrel
