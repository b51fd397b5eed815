#pragma once
// Challenges, the two challenge-response proofs by which each side shows it
// holds an earlier pairing's shared key, the commitment to the Mac's public
// key, and the comparison code. Pure functions; none throws on any input.

#include <cstddef>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/PairingLabels.hpp"

namespace Kestrel::PairingAuth {

inline constexpr std::string_view deviceProofInfo = PairingLabels::deviceProof;
inline constexpr std::string_view macProofInfo = PairingLabels::macProof;
inline constexpr std::string_view codeInfo = PairingLabels::code;

// Standard base64 of 16 random bytes: 24 characters.
std::string newChallenge();

// Standard base64 of the HMAC, keyed with the shared key, of the label, the
// pair id and the challenge joined by "|". The challenge enters as the text
// received, not its decoded bytes.
std::string deviceProof(std::string_view sharedKey, std::string_view pairID, std::string_view challenge);
std::string macProof(std::string_view sharedKey, std::string_view pairID, std::string_view challenge);

// True when both texts are strict base64 and their bytes are equal.
bool verify(std::string_view proof, std::string_view expected);

// Differing lengths are unequal at once; otherwise every byte is compared,
// so the time taken depends on the length alone.
bool constantTimeEqual(std::string_view a, std::string_view b);

// Standard base64 of the key's SHA-256.
std::string commitment(std::string_view macPublicKey);
bool verifyCommitment(std::string_view commitment, std::string_view macPublicKey);

// The same code as PairingCode::code.
std::string code(std::string_view pairID, std::string_view macPublicKey, std::string_view devicePublicKey);

}  // namespace Kestrel::PairingAuth
