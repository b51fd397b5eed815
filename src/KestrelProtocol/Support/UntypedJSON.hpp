#pragma once
// Untyped JSON values (JSON-RPC envelopes, tool arguments, configuration
// files) read with the same nesting cap and written by the same writer rules
// as typed documents.

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "KestrelProtocol/Support/JSONWriter.hpp"

namespace Kestrel::UntypedJSON {

// Throws DecodingError for text that is not JSON, not UTF-8, or nests deeper
// than maxJSONDepth.
nlohmann::json parse(std::string_view text);

// Throws EncodingError for non-finite numbers and binary values. Object keys
// come out in code point order in both forms.
std::string write(const nlohmann::json& value, JSONWriterOptions options = {});
void write(JSONWriter& writer, const nlohmann::json& value);

}  // namespace Kestrel::UntypedJSON
