#pragma once
// The Mac's side of pairing, for one connection from a phone: either the
// phone proves that it holds the shared key of an earlier pairing and the
// link is approved at once, or a new pairing is made. The Mac commits to a
// fresh public key, the phone answers with its own ("pairAck"), the Mac
// reveals its key, both derive the shared key and show the same 4-digit
// code, and the user approves or denies on the Mac.
//
// A reducer: the host makes one per connection, feeds it the connection's
// events and carries out the effects it returns, in order. A refused or
// unexpected event returns no effects and changes nothing; nothing throws
// but the host's own factories. Before approval the host lets through only
// the message types that `allows` accepts.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "KestrelProtocol/Pairing/LANSecret.hpp"
#include "KestrelProtocol/Pairing/PairingKeyAgreement.hpp"
#include "KestrelProtocol/Pairing/PairingMessage.hpp"

namespace Kestrel {

class DeviceApproval {
 public:
  // The maker's relay endpoint, written into offers and taken by an offer
  // that names none.
  static constexpr std::string_view defaultRelayURL = "wss://relay.quibo.dev/v1";
  // What a connection that is not approved may send.
  static constexpr std::array<std::string_view, 4> allowedBeforeApproval = {"hello", "ping", "pairProof", "pairAck"};

  // The new pairing awaiting the user. It holds the shared key.
  struct NewPairing {
    std::string pairID;
    std::string relayURL;
    std::string sharedKey;        // 32 bytes
    std::string devicePublicKey;  // the phone's raw 32-byte key
    bool operator==(const NewPairing&) const = default;
  };

  struct State {
    struct New {
      bool operator==(const New&) const = default;
    };
    // The challenge is out; waiting for the phone's proof.
    struct Challenged {
      bool operator==(const Challenged&) const = default;
    };
    // A new pairing is offered; waiting for the phone's key.
    struct Offered {
      bool operator==(const Offered&) const = default;
    };
    // Keys agreed; the user compares the code.
    struct AwaitingUser {
      std::string code;
      bool operator==(const AwaitingUser&) const = default;
    };
    // The pair id is empty for a loopback link.
    struct Approved {
      std::string pairID;
      bool operator==(const Approved&) const = default;
    };
    struct Denied {
      bool operator==(const Denied&) const = default;
    };

    std::variant<New, Challenged, Offered, AwaitingUser, Approved, Denied> value;
    bool operator==(const State&) const = default;
  };

  struct Effect {
    // Encode the message (PairingMessage::encoded) and send it.
    struct Send {
      PairingMessage message;
      bool operator==(const Send&) const = default;
    };
    // Ask the user to approve this phone, showing the code.
    struct AskUser {
      std::string code;
      bool operator==(const AskUser&) const = default;
    };
    // Treat the link as approved; store the new pairing when there is one.
    struct Approved {
      std::string pairID;
      std::optional<NewPairing> newPairing;
      bool operator==(const Approved&) const = default;
    };
    // Treat the link as refused.
    struct Denied {
      bool operator==(const Denied&) const = default;
    };

    std::variant<Send, AskUser, Approved, Denied> value;
    bool operator==(const Effect&) const = default;
  };

  // The factories must be safe to call from any thread; they are called on
  // the caller's thread, from inside the operations.
  using MakeKeys = std::function<std::shared_ptr<const PairingKeyAgreement>()>;
  using NewPairID = std::function<std::string()>;
  // The shared key of a stored pairing; none for a pair id not known.
  using SharedKeyFor = std::function<std::optional<std::string>(const std::string& pairID)>;

  DeviceApproval(std::string relayURL, MakeKeys makeKeys, NewPairID newPairID, SharedKeyFor sharedKeyFor);

  // Once, when the connection opens: sends the challenge.
  std::vector<Effect> start();
  // A pairing message from the phone; only a proof, after the challenge,
  // does anything. A proof that is missing, unknown or wrong leads to an
  // offer of a new pairing, never to a refusal the phone could probe.
  std::vector<Effect> handle(const PairingMessage& message);
  // The key of the phone's "pairAck": strict base64 of 32 bytes that the
  // offered keys agree with. A refused key keeps the offer open.
  std::vector<Effect> handlePairAck(std::string_view devicePublicKey);
  // The user's answer to AskUser.
  std::vector<Effect> decide(bool allow);
  // Approves a loopback link without any exchange; no effect.
  void approveLoopback();

  const State& state() const noexcept { return state_; }
  bool isApproved() const noexcept { return std::holds_alternative<State::Approved>(state_.value); }
  // While the user is asked.
  std::optional<std::string> code() const;
  // The phone's raw key while a new pairing awaits the user.
  std::optional<std::string> pendingDevicePublicKey() const;
  // For the direct link once a pairing is approved: its id and key, and this
  // connection's challenge as the session. None for a loopback approval.
  std::optional<LANSecret> lanSecret() const;

  static bool allows(std::string_view messageType, bool approved);
  // 16 random bytes as a 22-character base64url token: a pair id the phone
  // accepts.
  static std::string randomPairID();

 private:
  struct Offer {
    std::string pairID;
    std::shared_ptr<const PairingKeyAgreement> keys;
  };

  State state_;
  std::string relayURL_;
  MakeKeys makeKeys_;
  NewPairID newPairID_;
  SharedKeyFor sharedKeyFor_;
  std::optional<std::string> challenge_;
  std::optional<std::string> approvedKey_;
  std::optional<Offer> offer_;
  std::optional<NewPairing> newPairing_;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::DeviceApproval::NewPairing> {
  std::size_t operator()(const Kestrel::DeviceApproval::NewPairing& pairing) const noexcept {
    Kestrel::Hasher hasher;
    for (const std::string* field : {&pairing.pairID, &pairing.relayURL, &pairing.sharedKey, &pairing.devicePublicKey}) {
      hasher.combine(std::hash<std::string>{}(*field));
    }
    return hasher.finish();
  }
};
