/*
 * Reads and writes untyped nlohmann::json values under the same depth cap and writer as typed
 * documents. parse scans the raw text for bracket depth first, then parses without exceptions and
 * turns any failure into DecodingError. write walks a value recursively into a JSONWriter. An
 * EncodingError raised deep inside collects array indexes and object keys on its way out, so it
 * names the failing member's path.
 */
#include "KestrelProtocol/Support/UntypedJSON.hpp"

#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::UntypedJSON {
namespace {

// Depth of brackets outside strings; the parser below is iterative, but
// destroying and writing values recurse, so deep input stops here.
bool nestsWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Inside a string a backslash skips the next byte, so an escaped quote does not end the string
    // and brackets within text are never counted.
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 1, "[[1]]" fails at the second '[' (depth 2). A closer at depth 0 is
      // ignored, so the unsigned count cannot wrap below zero.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

}  // namespace

nlohmann::json parse(std::string_view text) {
  if (!nestsWithin(text, maxJSONDepth)) {
    throw DecodingError::dataCorrupted("The given data nests deeper than " + std::to_string(maxJSONDepth) +
                                       " levels.");
  }
  // With exceptions off, nlohmann returns a discarded value on any syntax error, which the next
  // line turns into DecodingError.
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw DecodingError::dataCorrupted("The given data was not valid JSON.");
  return value;
}

void write(JSONWriter& writer, const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    // A discarded value is written as null rather than failing.
    case Type::discarded: writer.null(); break;
    case Type::boolean: writer.boolean(value.get<bool>()); break;
    case Type::number_integer: writer.integer(value.get<std::int64_t>()); break;
    case Type::number_unsigned: writer.unsignedInteger(value.get<std::uint64_t>()); break;
    case Type::number_float: writer.number(value.get<double>()); break;
    case Type::string: writer.string(value.get_ref<const std::string&>()); break;
    case Type::binary: throw EncodingError("Unable to encode binary data in JSON.");
    case Type::array: {
      writer.beginArray();
      std::size_t index = 0;
      for (const auto& item : value) {
        try {
          write(writer, item);
        } catch (EncodingError& error) {
          // Each enclosing level prepends its own index or key as the error passes up, so the
          // finished path reads from the outermost member inwards.
          error.prependIndex(index);
          throw;
        }
        ++index;
      }
      writer.endArray();
      break;
    }
    case Type::object: {
      // nlohmann keeps object members in a std::map: already sorted.
      writer.beginObject();
      for (const auto& [key, item] : value.items()) {
        writer.key(key);
        try {
          write(writer, item);
        } catch (EncodingError& error) {
          error.prependKey(key);
          throw;
        }
      }
      writer.endObject();
      break;
    }
  }
}

std::string write(const nlohmann::json& value, JSONWriterOptions options) {
  JSONWriter writer(options);
  write(writer, value);
  return writer.take();
}

std::optional<std::string> stringMember(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace Kestrel::UntypedJSON
