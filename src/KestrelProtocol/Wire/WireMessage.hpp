#pragma once
// The messages of the Mac and the phone-side helpers. Each is one flat JSON
// object: "type" names the case and the sibling keys carry its payload.
//
// A case is a record whose fields are its payload keys and whose `wireType`
// is its "type" text; the variant lists the cases in their declared order,
// with `Unknown` last. Decoding picks the case by the whole "type" text
// (case-sensitive); a text no case claims reads as `Unknown` carrying it, and
// no other key is read then.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "KestrelProtocol/Support/Record.hpp"

namespace kestrel {

struct WireMessage {
  // The phone's answer to an offer of a new pairing: its new X25519 public
  // key, standard base64 of 32 bytes.
  struct PairAck {
    static constexpr std::string_view wireType = "pairAck";

    std::string devicePublicKey;

    KESTREL_RECORD(PairAck)
  };

  // One sealed frame of the secure channel: the box opens only under its
  // pairing, direction, link and counter.
  struct EncryptedFrame {
    static constexpr std::string_view wireType = "encryptedFrame";

    std::string pairID;
    std::int64_t counter = 0;
    std::string nonce;  // standard base64 of 12 bytes
    std::string box;    // standard base64 of the ciphertext and its 16-byte tag

    KESTREL_RECORD(EncryptedFrame)
  };

  // A type this build does not know; its JSON form is "type" alone.
  struct Unknown {
    std::string type;

    KESTREL_RECORD(Unknown)
  };

  using Case = std::variant<PairAck, EncryptedFrame, Unknown>;
  Case value;

  // The "type" text: the case's, or the one an `Unknown` carries.
  std::string_view type() const;

  // Same case and equal payloads; hashing feeds the case, then the payload.
  KESTREL_RECORD(WireMessage)
};

namespace KestrelJSON {

// Compact, unsorted, "/" written plain: the bytes that are sent and sealed.
// Throws EncodingError when a payload has no JSON form.
std::string encode(const WireMessage& message);
// Throws DecodingError for bytes that are not a JSON object with a "type"
// text and the keys its case requires.
WireMessage decode(std::string_view json);

}  // namespace KestrelJSON
}  // namespace kestrel
