#pragma once
// The phone's side of pairing, the counterpart of DeviceApproval. It keeps
// the phone's stored pairing with one Mac, answers the Mac's challenge with
// a proof, accepts an offer of a new pairing after checking its pair id and
// relay URL, checks the revealed Mac key against the commitment, derives the
// shared key and the comparison code, and records the outcome.
//
// A reducer: the host feeds it each pairing message from the Mac and carries
// out the effects it returns, in order. A refused or unexpected message
// returns no effects and changes nothing; nothing throws but the host's key
// factory. The user compares the codes on the Mac only: the phone takes the
// Mac's approval of a new pairing as it comes, while commit-and-reveal keeps
// either side from choosing its key after seeing the other's.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "KestrelProtocol/Pairing/KeyBytes.hpp"
#include "KestrelProtocol/Pairing/LANSecret.hpp"
#include "KestrelProtocol/Pairing/PairingKeyAgreement.hpp"
#include "KestrelProtocol/Pairing/PairingMessage.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

namespace Kestrel {

class DeviceApprovalClient {
 public:
  // The phone's stored pairing. Its JSON form holds the shared key in
  // standard base64: it belongs in the platform's secret store, never beside
  // the records of approved or paired phones, and never in a log.
  struct Pairing {
    std::string pairID;
    std::string relayURL;
    KeyBytes sharedKey;

    // All three keys required.
    KESTREL_RECORD(Pairing)
  };

  struct Status {
    struct Idle {
      bool operator==(const Idle&) const = default;
    };
    // The code to show while the user decides on the Mac.
    struct WaitingForApproval {
      std::string code;
      bool operator==(const WaitingForApproval&) const = default;
    };
    struct Approved {
      bool operator==(const Approved&) const = default;
    };
    struct Denied {
      bool operator==(const Denied&) const = default;
    };

    std::variant<Idle, WaitingForApproval, Approved, Denied> value;
    bool operator==(const Status&) const = default;
  };

  // A pairing message, or the wire message "pairAck".
  using Outgoing = std::variant<PairingMessage, WireMessage>;

  struct Effect {
    // Encode the message in its own form and send it to the Mac.
    struct Send {
      Outgoing message;
      bool operator==(const Send&) const = default;
    };
    // Show the status.
    struct Status {
      DeviceApprovalClient::Status status;
      bool operator==(const Status&) const = default;
    };
    // Store the pairing in place of any earlier one.
    struct Persist {
      Pairing pairing;
      bool operator==(const Persist&) const = default;
    };

    std::variant<Send, Status, Persist> value;
    bool operator==(const Effect&) const = default;
  };

  // Safe to call from any thread; called on the caller's, from `handle`.
  using MakeKeys = std::function<std::shared_ptr<const PairingKeyAgreement>()>;

  DeviceApprovalClient(std::optional<Pairing> pairing, MakeKeys makeKeys);

  std::vector<Effect> handle(const PairingMessage& message);
  // Forgets this connection (both challenges, the offer and its key, the
  // Mac's verification, the status); the stored pairing stays.
  void reset();
  // Also drops the stored pairing; removing the stored copy is the host's.
  void forget();

  const std::optional<Pairing>& pairing() const noexcept { return pairing_; }
  const Status& status() const noexcept { return status_; }
  // The Mac proved it holds the stored key, or approved a new pairing, on
  // this connection.
  bool macVerified() const noexcept { return macVerified_; }
  // The same secret the Mac's DeviceApproval yields on this connection.
  std::optional<LANSecret> lanSecret() const;

 private:
  struct PendingOffer {
    std::string pairID;
    std::string relayURL;
    std::string commitment;
    std::shared_ptr<const PairingKeyAgreement> keys;
  };

  std::vector<Effect> answerChallenge(const PairingMessage::PairChallenge& message);
  std::vector<Effect> takeOffer(const PairingMessage::PairOffer& message);
  std::vector<Effect> checkReveal(const PairingMessage::PairReveal& message);
  std::vector<Effect> takeApproval(const PairingMessage::Approved& message);

  std::optional<Pairing> pairing_;
  Status status_;
  bool macVerified_ = false;
  MakeKeys makeKeys_;
  std::optional<std::string> myChallenge_;
  std::optional<std::string> macChallenge_;
  std::optional<PendingOffer> pending_;
  std::optional<std::string> pendingKey_;
};

}  // namespace Kestrel
