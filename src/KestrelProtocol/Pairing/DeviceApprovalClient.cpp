/*
 * Runs the phone's side of pairing as a reducer: handle dispatches each message to one step, and
 * state set by one step gates the next. A new pairing needs an offer, then a reveal, then an
 * approval: takeOffer sets pending_, checkReveal adds pendingKey_, and takeApproval persists only
 * when both are set. A stored pairing instead needs a challenge and then an approval, with
 * myChallenge_ linking the two. lanSecret needs macVerified_, pairing_ and macChallenge_ all to be
 * set.
 */
#include "KestrelProtocol/Pairing/DeviceApprovalClient.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Pairing/PairingAuth.hpp"
#include "KestrelProtocol/Pairing/PairingCode.hpp"
#include "KestrelProtocol/Pairing/PairingValidation.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"
#include "KestrelProtocol/Support/Base64.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(DeviceApprovalClient::Pairing, KESTREL_FIELD(pairID), KESTREL_FIELD(relayURL),
                      KESTREL_FIELD(sharedKey))

namespace {

using ClientEffect = DeviceApprovalClient::Effect;
using ClientStatus = DeviceApprovalClient::Status;

ClientEffect showStatus(ClientStatus status) { return ClientEffect{ClientEffect::Status{std::move(status)}}; }

}  // namespace

DeviceApprovalClient::DeviceApprovalClient(std::optional<Pairing> pairing, MakeKeys makeKeys)
    : pairing_(std::move(pairing)), makeKeys_(std::move(makeKeys)) {}

std::vector<DeviceApprovalClient::Effect> DeviceApprovalClient::handle(const PairingMessage& message) {
  return std::visit(
      [&](const auto& payload) -> std::vector<Effect> {
        using C = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<C, PairingMessage::PairChallenge>) {
          return answerChallenge(payload);
        } else if constexpr (std::is_same_v<C, PairingMessage::PairOffer>) {
          return takeOffer(payload);
        } else if constexpr (std::is_same_v<C, PairingMessage::PairReveal>) {
          return checkReveal(payload);
        } else if constexpr (std::is_same_v<C, PairingMessage::Approved>) {
          return takeApproval(payload);
        } else if constexpr (std::is_same_v<C, PairingMessage::Denied>) {
          // Denial clears the offer and the Mac's verification, but keeps the stored pairing and
          // both challenges.
          pending_.reset();
          pendingKey_.reset();
          macVerified_ = false;
          status_ = Status{Status::Denied{}};
          return {showStatus(status_)};
        } else {
          return {};
        }
      },
      message.value);
}

std::vector<DeviceApprovalClient::Effect> DeviceApprovalClient::answerChallenge(
    const PairingMessage::PairChallenge& message) {
  // Kept without a stored pairing too: a new pairing approved on this
  // connection takes it as its session.
  macChallenge_ = message.challenge;
  // With no stored pairing, this proof stays default-constructed and a reply is still sent.
  PairingMessage::PairProof proof;
  if (pairing_) {
    // Each answer makes a fresh challenge that replaces the last one, so takeApproval accepts a
    // proof only over the latest challenge.
    myChallenge_ = PairingAuth::newChallenge();
    proof = PairingMessage::PairProof{pairing_->pairID,
                                      PairingAuth::deviceProof(pairing_->sharedKey.bytes, pairing_->pairID,
                                                               message.challenge),
                                      myChallenge_};
  }
  return {Effect{Effect::Send{PairingMessage{std::move(proof)}}}};
}

std::vector<DeviceApprovalClient::Effect> DeviceApprovalClient::takeOffer(const PairingMessage::PairOffer& message) {
  if (!PairingValidation::isValidPairID(message.pairID) || !PairingValidation::isValidRelayURL(message.relayURL)) {
    return {};
  }
  // If the factory throws, pending_ still holds the earlier offer, if there was one.
  auto keys = makeKeys_();
  WireMessage ack{WireMessage::PairAck{Base64::encode(keys->publicKey())}};
  // Clearing pendingKey_ keeps a key derived for an earlier offer from being approved under this
  // one.
  pending_ = PendingOffer{message.pairID, message.relayURL, message.commitment, std::move(keys)};
  pendingKey_.reset();
  return {Effect{Effect::Send{std::move(ack)}}};
}

std::vector<DeviceApprovalClient::Effect> DeviceApprovalClient::checkReveal(const PairingMessage::PairReveal& message) {
  if (!pending_) return {};
  const std::optional<std::string> macKey = Base64::decodeStrict(message.macPublicKey);
  // The Mac key must be exactly 32 bytes and must hash to the offer's commitment before any key is
  // derived.
  if (!macKey || macKey->size() != 32) return {};
  const std::optional<std::string> commitment = Base64::decodeStrict(pending_->commitment);
  if (!commitment || !PairingAuth::constantTimeEqual(*commitment, SHA256Digest::hash(*macKey))) return {};
  std::string sharedKey;
  // A failing key agreement is refused like any other message: no effects and no state change.
  try {
    sharedKey = pending_->keys->sharedKey(*macKey, pending_->pairID);
  } catch (...) {
    return {};
  }
  pendingKey_ = std::move(sharedKey);
  // The Mac key goes first and the phone key second, the order both sides use.
  std::string code = PairingCode::code(*macKey, pending_->keys->publicKey(), pending_->pairID);
  status_ = Status{Status::WaitingForApproval{std::move(code)}};
  return {showStatus(status_)};
}

std::vector<DeviceApprovalClient::Effect> DeviceApprovalClient::takeApproval(const PairingMessage::Approved& message) {
  // An approval that comes after an offer but before its reveal skips this path and falls through
  // to the stored-pairing check.
  if (pending_ && pendingKey_) {
    // A new pairing: the proof, if any, is not looked at.
    pairing_ = Pairing{pending_->pairID, pending_->relayURL, KeyBytes{std::move(*pendingKey_)}};
    pending_.reset();
    pendingKey_.reset();
    macVerified_ = true;
    status_ = Status{Status::Approved{}};
    return {Effect{Effect::Persist{*pairing_}}, showStatus(status_)};
  }
  if (!pairing_ || !myChallenge_ || !message.proof) return {};
  // The Mac's label is applied over the phone's own challenge, so the device proof the phone sent
  // cannot be echoed back as an approval.
  const std::string expected = PairingAuth::macProof(pairing_->sharedKey.bytes, pairing_->pairID, *myChallenge_);
  if (!PairingAuth::verify(*message.proof, expected)) return {};
  // Each challenge is answered once: a replayed approval finds none.
  myChallenge_.reset();
  macVerified_ = true;
  status_ = Status{Status::Approved{}};
  return {showStatus(status_)};
}

void DeviceApprovalClient::reset() {
  macVerified_ = false;
  myChallenge_.reset();
  macChallenge_.reset();
  pending_.reset();
  pendingKey_.reset();
  status_ = Status{};
}

void DeviceApprovalClient::forget() {
  reset();
  pairing_.reset();
}

std::optional<LANSecret> DeviceApprovalClient::lanSecret() const {
  // A new pairing approved on a connection that had no challenge gets no secret, since the session
  // text is the Mac's challenge.
  if (!macVerified_ || !pairing_ || !macChallenge_) return std::nullopt;
  return LANSecret{pairing_->pairID, pairing_->sharedKey.bytes, *macChallenge_};
}

}  // namespace Kestrel
