// A message from a phone-side helper: whatever decodes writes out and reads
// back as the same message.

#include <optional>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Wire/WireMessage.hpp"

KESTREL_FUZZ_TARGET(WireMessage) {
  using namespace Kestrel;
  std::optional<WireMessage> decoded;
  try {
    // Only a DecodingError is treated as rejected input.
    decoded = KestrelJSON::decode(data);
  } catch (const DecodingError&) {
    return;
  }
  // A reference, not a copy; decoded stays alive for the whole function.
  const WireMessage& message = *decoded;
  std::string written;
  try {
    written = KestrelJSON::encode(message);
  } catch (const EncodingError&) {
    Fuzz::fail("a decoded message cannot be written");
  }
  std::optional<WireMessage> back;
  try {
    back = KestrelJSON::decode(written);
  } catch (const DecodingError&) {
    Fuzz::fail("a written message does not read back");
  }
  // Equal messages must also hash equal, so a field the hash covers but equality skips is caught
  // here.
  if (!(*back == message) || back->hashValue() != message.hashValue()) Fuzz::fail("a message changed on its way back");
  // Stability compares the second write with the first, not with the input, whose formatting may
  // differ.
  if (KestrelJSON::encode(*back) != written) Fuzz::fail("writing is not stable");
}
