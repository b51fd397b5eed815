#include "KestrelProtocol/Wire/WireMessage.hpp"

#include <optional>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace kestrel {

KESTREL_DEFINE_RECORD(WireMessage::PairAck, KESTREL_FIELD(devicePublicKey))

KESTREL_DEFINE_RECORD(WireMessage::EncryptedFrame, KESTREL_FIELD(pairID), KESTREL_FIELD(counter),
                      KESTREL_FIELD(nonce), KESTREL_FIELD(box))

KESTREL_DEFINE_RECORD(WireMessage::Unknown, KESTREL_FIELD(type))

namespace {

constexpr std::string_view typeKey = "type";

// The variant's cases before `Unknown`: the ones a "type" text can name.
constexpr std::size_t namedCaseCount = std::variant_size_v<WireMessage::Case> - 1;
static_assert(std::is_same_v<std::variant_alternative_t<namedCaseCount, WireMessage::Case>, WireMessage::Unknown>,
              "Unknown must stay the last case");

// Writes a case's payload fields and "type" into one object: "type" first
// in compact output, in its sorted place when the writer sorts keys.
template <class C>
void encodeFlatCase(JSONWriter& writer, const C& payload) {
  constexpr std::size_t count = coding::fieldCount<C>;
  static constexpr auto encoders = coding::fieldEncoders<C>(std::make_index_sequence<count>{});
  static constexpr auto names = coding::fieldNames<C>();
  static constexpr auto sorted = coding::sortedFieldOrder<C>();
  auto writeType = [&] {
    writer.key(typeKey);
    writer.string(C::wireType);
  };
  writer.beginObject();
  if (writer.sortsKeys()) {
    bool typeWritten = false;
    for (std::size_t index : sorted) {
      if (!typeWritten && typeKey < names[index]) {
        writeType();
        typeWritten = true;
      }
      encoders[index](payload, writer);
    }
    if (!typeWritten) writeType();
  } else {
    writeType();
    for (const auto& encode : encoders) encode(payload, writer);
  }
  writer.endObject();
}

template <std::size_t I = 0>
WireMessage::Case decodeNamedCase(std::string_view type, const JSONValue& element) {
  if constexpr (I == namedCaseCount) {
    return WireMessage::Unknown{std::string(type)};
  } else {
    using C = std::variant_alternative_t<I, WireMessage::Case>;
    if (type == C::wireType) return coding::decodeRecord<C>(element);
    return decodeNamedCase<I + 1>(type, element);
  }
}

}  // namespace

std::string_view WireMessage::type() const {
  return std::visit(
      [](const auto& payload) -> std::string_view {
        if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, Unknown>) {
          return payload.type;
        } else {
          return std::decay_t<decltype(payload)>::wireType;
        }
      },
      value);
}

void WireMessage::encodeJSON(JSONWriter& writer) const {
  std::visit(
      [&](const auto& payload) {
        if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, Unknown>) {
          payload.encodeJSON(writer);
        } else {
          encodeFlatCase(writer, payload);
        }
      },
      value);
}

WireMessage WireMessage::decodeJSON(const JSONNode& node) {
  if (node.element.kind() != JSONValue::Kind::object) {
    throw DecodingError::typeMismatch("Dictionary", node.element.describe());
  }
  // As records read keys: a later duplicate wins.
  std::optional<JSONValue> typeElement;
  node.element.forEachMember([&](std::string_view key, const JSONValue& value) {
    if (key == typeKey) typeElement = value;
  });
  if (!typeElement) throw DecodingError::keyNotFound(typeKey);
  std::string type;
  try {
    if (typeElement->kind() == JSONValue::Kind::null) throw DecodingError::valueNotFound("String");
    type = coding::decodeValue<std::string>(*typeElement);
  } catch (DecodingError& error) {
    error.prependKey(typeKey);
    throw;
  }
  return WireMessage{decodeNamedCase(type, node.element)};
}

bool WireMessage::operator==(const WireMessage& other) const { return value == other.value; }

std::size_t WireMessage::hashValue() const {
  Hasher hasher;
  hasher.combine(value.index());
  hasher.combine(std::visit([](const auto& payload) -> std::uint64_t { return payload.hashValue(); }, value));
  return hasher.finish();
}

namespace KestrelJSON {

std::string encode(const WireMessage& message) { return encoder(false).encode(message); }

WireMessage decode(std::string_view json) { return decoder().decode<WireMessage>(json); }

}  // namespace KestrelJSON
}  // namespace kestrel
