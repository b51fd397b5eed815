/*
 * Builds the pairing challenges, proofs, commitments and codes from HMAC-SHA256, SHA-256 and
 * base64. Every byte comparison goes through constantTimeEqual. deviceProof and macProof share one
 * builder and differ only in their label, so a proof made for one side never matches the other
 * side's.
 */
#include "KestrelProtocol/Pairing/PairingAuth.hpp"

#include <openssl/crypto.h>

#include "KestrelProtocol/Pairing/HMACSHA256.hpp"
#include "KestrelProtocol/Pairing/PairingCode.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/SecureRandom.hpp"

namespace Kestrel::PairingAuth {
namespace {

// Joins label|pairID|challenge. For example, label kestrel.mac-proof1, pair id p1 and challenge c
// give kestrel.mac-proof1|p1|c, whose 32-byte HMAC becomes 44 base64 characters.
std::string proof(std::string_view label, std::string_view sharedKey, std::string_view pairID,
                  std::string_view challenge) {
  std::string message;
  message.reserve(label.size() + pairID.size() + challenge.size() + 2);
  message.append(label).append(1, '|').append(pairID).append(1, '|').append(challenge);
  return Base64::encode(HMACSHA256::mac(sharedKey, message));
}

}  // namespace

std::string newChallenge() { return Base64::encode(SecureRandom::bytes(16)); }

std::string deviceProof(std::string_view sharedKey, std::string_view pairID, std::string_view challenge) {
  return proof(deviceProofInfo, sharedKey, pairID, challenge);
}

std::string macProof(std::string_view sharedKey, std::string_view pairID, std::string_view challenge) {
  return proof(macProofInfo, sharedKey, pairID, challenge);
}

// Decoded bytes are compared rather than texts, and either side failing strict decoding gives
// false.
bool verify(std::string_view proof, std::string_view expected) {
  const auto a = Base64::decodeStrict(proof);
  const auto b = Base64::decodeStrict(expected);
  return a && b && constantTimeEqual(*a, *b);
}

bool constantTimeEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string commitment(std::string_view macPublicKey) { return Base64::encode(SHA256Digest::hash(macPublicKey)); }

bool verifyCommitment(std::string_view commitment, std::string_view macPublicKey) {
  const auto decoded = Base64::decodeStrict(commitment);
  return decoded && constantTimeEqual(*decoded, SHA256Digest::hash(macPublicKey));
}

std::string code(std::string_view pairID, std::string_view macPublicKey, std::string_view devicePublicKey) {
  // Reorders the arguments to PairingCode's order: Mac key, device key, pair id.
  return PairingCode::code(macPublicKey, devicePublicKey, pairID);
}

}  // namespace Kestrel::PairingAuth
