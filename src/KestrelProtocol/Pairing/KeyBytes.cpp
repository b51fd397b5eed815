#include "KestrelProtocol/Pairing/KeyBytes.hpp"

#include <functional>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/Base64.hpp"

namespace Kestrel {

std::size_t KeyBytes::hashValue() const { return std::hash<std::string>{}(bytes); }

void KeyBytes::encodeJSON(JSONWriter& writer) const {
  // What is written must read back.
  if (bytes.size() != length) throw EncodingError("A key must be 32 bytes.");
  writer.string(Base64::encode(bytes));
}

KeyBytes KeyBytes::decodeJSON(const JSONNode& node) {
  const auto text = Coding::decodeValue<std::string>(node.element);
  auto decoded = Base64::decodeStrict(text);
  // The sentence names no part of the text: it may be a key.
  if (!decoded || decoded->size() != length) {
    throw DecodingError::dataCorrupted("A key must be standard base64 of 32 bytes.");
  }
  return KeyBytes{std::move(*decoded)};
}

}  // namespace Kestrel
