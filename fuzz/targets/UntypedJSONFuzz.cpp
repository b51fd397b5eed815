// Untyped JSON (agents' requests, configuration files): what parses writes
// out and parses back to the same value.

#include <nlohmann/json.hpp>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

KESTREL_FUZZ_TARGET(UntypedJSON) {
  using namespace Kestrel;
  nlohmann::json value;
  // Only a DecodingError counts as rejected input; any other exception escapes to the fuzzer.
  try {
    value = UntypedJSON::parse(data);
  } catch (const DecodingError&) {
    return;
  }
  std::string written;
  try {
    written = UntypedJSON::write(value);
  } catch (const EncodingError&) {
    Fuzz::fail("a parsed value cannot be written");
  }
  // Checked apart from the reparse below, so the written text must be valid UTF-8 whatever the
  // parser would accept.
  if (!UnicodeText::isValidUTF8(written)) Fuzz::fail("written JSON is not UTF-8");
  nlohmann::json back;
  try {
    back = UntypedJSON::parse(written);
  } catch (const DecodingError&) {
    Fuzz::fail("written JSON does not parse");
  }
  // Parsed values are compared, not texts, so formatting differences between the input and the
  // written JSON do not matter.
  if (back != value) Fuzz::fail("a value changed on its way back");
}
