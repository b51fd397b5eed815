#pragma once
// Untyped JSON values (JSON-RPC envelopes, tool arguments, configuration
// files) read with the same nesting cap and written by the same writer rules
// as typed documents.

#include <optional>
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

// The member `key` of an object when it is a string; none for anything else.
std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view key);

}  // namespace Kestrel::UntypedJSON
