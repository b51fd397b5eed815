#pragma once
// The one error of the frame layer: why a frame, payload or key was refused.

#include <cstdint>
#include <exception>
#include <string>

namespace Kestrel {

class RelayError : public std::exception {
 public:
  enum class Kind {
    replayed,              // the frame's counter is not above the last accepted one
    wrongPair,             // the frame belongs to another pairing
    badEncoding,           // the nonce or box is not strict base64, or the nonce is not 12 bytes
    authenticationFailed,  // the box does not open
    malformed,             // a key, payload or chunk sequence that cannot be used
    notEncryptedFrame,     // the message is not a sealed frame
  };

  static RelayError replayed(std::int64_t counter) { return RelayError(Kind::replayed, counter); }
  static RelayError wrongPair() { return RelayError(Kind::wrongPair, 0); }
  static RelayError badEncoding() { return RelayError(Kind::badEncoding, 0); }
  static RelayError authenticationFailed() { return RelayError(Kind::authenticationFailed, 0); }
  static RelayError malformed() { return RelayError(Kind::malformed, 0); }
  static RelayError notEncryptedFrame() { return RelayError(Kind::notEncryptedFrame, 0); }

  Kind kind() const noexcept { return kind_; }
  // The refused frame's counter; 0 for every other kind.
  std::int64_t counter() const noexcept { return counter_; }
  const char* what() const noexcept override { return sentence_.c_str(); }

  // The kind, and for `replayed` the counter too.
  bool operator==(const RelayError& other) const noexcept {
    return kind_ == other.kind_ && counter_ == other.counter_;
  }

 private:
  RelayError(Kind kind, std::int64_t counter);

  Kind kind_;
  std::int64_t counter_;
  std::string sentence_;
};

}  // namespace Kestrel
