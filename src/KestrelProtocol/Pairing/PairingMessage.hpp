#pragma once
// The messages the Mac and the phone exchange while a connection is not yet
// approved: the Mac's challenge, the phone's proof, the Mac's offer of a new
// pairing, the reveal of the Mac's public key, and the outcome. Each is one
// flat JSON object whose "type" names the case; the type names differ from
// every wire message type. The phone answers an offer with the wire message
// "pairAck", which is not one of these.
//
// Decoding is forgiving about fields and strict about everything else: a
// field is present only as a non-empty string of at most 512 characters,
// anything else counts as absent, and only a missing required field fails.
// Whether a present field is well formed is for the receiver to judge.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Kestrel {

struct PairingMessage {
  // Longer input is refused before it is parsed.
  static constexpr std::size_t maxBytes = 4095;
  // In user-perceived characters.
  static constexpr std::size_t maxFieldCharacters = 512;

  // The Mac's challenge on this connection.
  struct PairChallenge {
    static constexpr std::string_view type = "pairChallenge";
    std::string challenge;
    bool operator==(const PairChallenge& other) const;
    std::size_t hashValue() const;
  };
  // The phone's proof over the Mac's challenge under a stored pairing, and
  // its own challenge for the Mac to answer; all absent without a pairing.
  struct PairProof {
    static constexpr std::string_view type = "pairProof";
    std::optional<std::string> pairID;
    std::optional<std::string> proof;
    std::optional<std::string> challenge;
    bool operator==(const PairProof& other) const;
    std::size_t hashValue() const;
  };
  // A new pairing: its relay endpoint (the default one when absent), its
  // pair id, and the commitment to the Mac's new public key.
  struct PairOffer {
    static constexpr std::string_view type = "pairOffer";
    std::string relayURL;
    std::string pairID;
    std::string commitment;
    bool operator==(const PairOffer& other) const;
    std::size_t hashValue() const;
  };
  // The Mac's new public key, standard base64 of 32 bytes.
  struct PairReveal {
    static constexpr std::string_view type = "pairReveal";
    std::string macPublicKey;
    bool operator==(const PairReveal& other) const;
    std::size_t hashValue() const;
  };
  // The Mac's proof over the phone's challenge, present only when a stored
  // pairing was recognised.
  struct Approved {
    static constexpr std::string_view type = "approved";
    std::optional<std::string> proof;
    bool operator==(const Approved& other) const;
    std::size_t hashValue() const;
  };
  struct Denied {
    static constexpr std::string_view type = "denied";
    bool operator==(const Denied& other) const;
    std::size_t hashValue() const;
  };
  struct ApprovalRequired {
    static constexpr std::string_view type = "approvalRequired";
    bool operator==(const ApprovalRequired& other) const;
    std::size_t hashValue() const;
  };

  using Case = std::variant<PairChallenge, PairProof, PairOffer, PairReveal, Approved, Denied, ApprovalRequired>;
  Case value;

  // The seven type names, in case order (checked against the cases).
  static constexpr std::array<std::string_view, 7> types = {
      "pairChallenge", "pairProof", "pairOffer", "pairReveal", "approved", "denied", "approvalRequired"};

  std::string_view type() const;

  // None for anything but a message of this set; never throws.
  static std::optional<PairingMessage> decode(std::string_view bytes);
  // Compact, keys sorted, "/" written plain, absent fields left out; empty
  // when the object cannot be written.
  std::string encoded() const;

  // Same case and equal fields; hashing feeds the case, then the fields.
  bool operator==(const PairingMessage&) const = default;
  std::size_t hashValue() const;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::PairingMessage> {
  std::size_t operator()(const Kestrel::PairingMessage& message) const { return message.hashValue(); }
};
