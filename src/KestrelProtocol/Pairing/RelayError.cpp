/*
 * Builds the sentence each RelayError returns from what(); the constructor stores it once, so
 * what() only hands out that string's buffer.
 */
#include "KestrelProtocol/Pairing/RelayError.hpp"

namespace Kestrel {
namespace {

std::string relayErrorSentence(RelayError::Kind kind, std::int64_t counter) {
  switch (kind) {
    case RelayError::Kind::replayed:
      // Only this kind puts the counter into its text.
      return "The frame with counter " + std::to_string(counter) + " was refused: its counter is not above the last one accepted.";
    case RelayError::Kind::wrongPair: return "The frame belongs to another pairing.";
    case RelayError::Kind::badEncoding: return "The frame's nonce or box is not valid base64, or its nonce is not 12 bytes.";
    case RelayError::Kind::authenticationFailed: return "The frame did not authenticate.";
    case RelayError::Kind::malformed: return "The data is malformed.";
    case RelayError::Kind::notEncryptedFrame: return "The message is not an encrypted frame.";
  }
  // Reached only for a Kind outside the six named ones, such as a value cast from an integer.
  return "The frame was refused.";
}

}  // namespace

RelayError::RelayError(Kind kind, std::int64_t counter)
    : kind_(kind), counter_(counter), sentence_(relayErrorSentence(kind, counter)) {}

}  // namespace Kestrel
