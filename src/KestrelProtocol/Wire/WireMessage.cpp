/*
 * Gives each message case its record coding and turns a WireMessage to and from one flat JSON
 * object. Compile-time checks keep Unknown last, keep every payload key inside WireMessage::keys
 * and away from "type", and keep the "type" texts distinct. Encoding writes the held case's fields
 * beside "type". Decoding reads "type" first, then a binary search of a sorted table picks the
 * decoder that reads the rest of the same object.
 */
#include "KestrelProtocol/Wire/WireMessage.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel {

// Fields are listed in writing order; defaulted ones fall back to the member's initial value, and
// VoiceStatus's reason alone is written as null when absent rather than left out.
KESTREL_DEFINE_RECORD(WireMessage::Hello, KESTREL_FIELD(protocol), KESTREL_FIELD(client))
KESTREL_DEFINE_RECORD(WireMessage::Ticket, KESTREL_FIELD(ticket))
KESTREL_DEFINE_RECORD(WireMessage::RequestDiagnostics)
KESTREL_DEFINE_RECORD(WireMessage::Ping)
KESTREL_DEFINE_RECORD(WireMessage::VoiceStatus, KESTREL_FIELD(state).defaulted(),
                      KESTREL_FIELD(reason).nullWhenAbsent())
KESTREL_DEFINE_RECORD(WireMessage::DockMoved, KESTREL_FIELD(edge).defaulted(), KESTREL_FIELD(cause).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::Welcome, KESTREL_FIELD(protocol), KESTREL_FIELD(mac),
                      KESTREL_FIELD(features).defaulted(), KESTREL_FIELD(destination))
KESTREL_DEFINE_RECORD(WireMessage::Destination, KESTREL_FIELD(destination))
KESTREL_DEFINE_RECORD(WireMessage::Destinations, KESTREL_FIELD(current), KESTREL_FIELD(options).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::Ack, KESTREL_FIELD(ticketId), KESTREL_FIELD(status), KESTREL_FIELD(destination),
                      KESTREL_FIELD(message).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::Edited, KESTREL_FIELD(ticketId), KESTREL_FIELD(file))
KESTREL_DEFINE_RECORD(WireMessage::Listen, KESTREL_FIELD(ticketId), KESTREL_FIELD(active))
KESTREL_DEFINE_RECORD(WireMessage::Transcript, KESTREL_FIELD(ticketId), KESTREL_FIELD(text),
                      KESTREL_FIELD(final).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::Diagnostics, KESTREL_FIELD(checks).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::Pong)
KESTREL_DEFINE_RECORD(WireMessage::ClipRequest, KESTREL_FIELD(seconds).defaulted(), KESTREL_FIELD(source).defaulted(),
                      KESTREL_FIELD(note), KESTREL_FIELD(id))
KESTREL_DEFINE_RECORD(WireMessage::RequestVoicePermission)
KESTREL_DEFINE_RECORD(WireMessage::RecordControl, KESTREL_FIELD(action).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::Pair, KESTREL_FIELD(relayURL), KESTREL_FIELD(pairID), KESTREL_FIELD(macPublicKey))
KESTREL_DEFINE_RECORD(WireMessage::PairAck, KESTREL_FIELD(devicePublicKey))
KESTREL_DEFINE_RECORD(WireMessage::EncryptedFrame, KESTREL_FIELD(pairID), KESTREL_FIELD(counter),
                      KESTREL_FIELD(nonce), KESTREL_FIELD(box))
KESTREL_DEFINE_RECORD(WireMessage::OutboxFlush, KESTREL_FIELD(count).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::ChunkAck, KESTREL_FIELD(messageId), KESTREL_FIELD(next).defaulted())
KESTREL_DEFINE_RECORD(WireMessage::LiveCommand, KESTREL_FIELD(command))
KESTREL_DEFINE_RECORD(WireMessage::LiveResult, KESTREL_FIELD(result))
KESTREL_DEFINE_RECORD(WireMessage::LiveStop, KESTREL_FIELD(reason).defaulted(), KESTREL_FIELD(commandId))
KESTREL_DEFINE_RECORD(WireMessage::LiveState, KESTREL_FIELD(active).defaulted(), KESTREL_FIELD(agent),
                      KESTREL_FIELD(reason))
KESTREL_DEFINE_RECORD(WireMessage::CaptureRequest, KESTREL_FIELD(id), KESTREL_FIELD(rect), KESTREL_FIELD(rects),
                      KESTREL_FIELD(note))
KESTREL_DEFINE_RECORD(WireMessage::CaptureResponse, KESTREL_FIELD(result))
KESTREL_DEFINE_RECORD(WireMessage::RecordStatus, KESTREL_FIELD(state).defaulted(), KESTREL_FIELD(elapsedMs))
KESTREL_DEFINE_RECORD(WireMessage::TimeSync, KESTREL_FIELD(t0), KESTREL_FIELD(t1))
KESTREL_DEFINE_RECORD(WireMessage::Diagnostic, KESTREL_FIELD(report))

KESTREL_DEFINE_RECORD(WireMessage::Unknown, KESTREL_FIELD(type))

namespace {

using Case = WireMessage::Case;

constexpr std::string_view typeKey = "type";

// The variant's cases before `Unknown`: the ones a "type" text can name.
constexpr std::size_t namedCaseCount = std::variant_size_v<Case> - 1;
// The key checks and the case table take only indices below namedCaseCount, so a named case placed
// after Unknown would never be decoded.
static_assert(std::is_same_v<std::variant_alternative_t<namedCaseCount, Case>, WireMessage::Unknown>,
              "Unknown must stay the last case");

constexpr bool isWireKey(std::string_view name) {
  return std::find(WireMessage::keys.begin(), WireMessage::keys.end(), name) != WireMessage::keys.end();
}

template <std::size_t... I>
constexpr bool payloadKeysAreWireKeys(std::index_sequence<I...>) {
  // The null pointer only carries the case type C into the lambda; no payload is built.
  const auto caseKeysAreWireKeys = []<class C>(const C*) {
    for (std::string_view name : Coding::fieldNames<C>()) {
      if (!isWireKey(name) || name == typeKey) return false;
    }
    return true;
  };
  // Folds with && over every named case, stopping at the first case that has a stray key.
  return (caseKeysAreWireKeys(static_cast<const std::variant_alternative_t<I, Case>*>(nullptr)) && ...);
}
static_assert(payloadKeysAreWireKeys(std::make_index_sequence<namedCaseCount>{}),
              "every payload key is one of WireMessage::keys, and none is \"type\"");

// Writes a case's payload fields and "type" into one object: "type" first
// in compact output, in its sorted place when the writer sorts keys.
template <class C>
void encodeFlatCase(JSONWriter& writer, const C& payload) {
  // The encoders, names and sorted order are static constexpr, so each case's tables exist once
  // rather than being rebuilt per call.
  constexpr std::size_t count = Coding::fieldCount<C>;
  static constexpr auto encoders = Coding::fieldEncoders<C>(std::make_index_sequence<count>{});
  static constexpr auto names = Coding::fieldNames<C>();
  static constexpr auto sorted = Coding::sortedFieldOrder<C>();
  auto writeType = [&] {
    writer.key(typeKey);
    writer.string(C::wireType);
  };
  writer.beginObject();
  // With sorted keys, "type" goes just before the first field that sorts after it. For Ack the
  // sorted fields are destination, message, status, ticketId, and "type" sorts after "ticketId"
  // ('y' after 'i'), so nothing in the loop writes it and the check after the loop puts it last.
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

template <std::size_t I>
Case decodeCase(const JSONValue& element) {
  using C = std::variant_alternative_t<I, Case>;
  // A case declaring the flag false fails to compile, so the flag can only switch the fallback on.
  if constexpr (requires { C::unknownWhenUnreadable; }) {
    static_assert(C::unknownWhenUnreadable);
    try {
      return Case{std::in_place_index<I>, Coding::decodeRecord<C>(element)};
    } catch (const DecodingError&) {
      return WireMessage::Unknown{std::string(C::wireType)};
    }
  } else {
    return Case{std::in_place_index<I>, Coding::decodeRecord<C>(element)};
  }
}

struct CaseEntry {
  std::string_view type;
  Case (*decode)(const JSONValue&);
};

// The one map from "type" text to case, sorted by text for a binary search.
template <std::size_t... I>
constexpr auto makeCaseTable(std::index_sequence<I...>) {
  // Each entry pairs a case's type text with decodeCase at that case's index, so in_place_index
  // builds exactly that alternative.
  std::array<CaseEntry, sizeof...(I)> table{
      CaseEntry{std::variant_alternative_t<I, Case>::wireType, &decodeCase<I>}...};
  // The sort runs at compile time and orders by the same < that the lookup in decodeNamedCase
  // relies on.
  std::sort(table.begin(), table.end(), [](const CaseEntry& a, const CaseEntry& b) { return a.type < b.type; });
  return table;
}

constexpr auto caseTable = makeCaseTable(std::make_index_sequence<namedCaseCount>{});

// After sorting, equal texts would sit side by side, so comparing neighbours finds any duplicate.
constexpr bool typesAreDistinct() {
  for (std::size_t i = 1; i < caseTable.size(); ++i) {
    if (caseTable[i - 1].type == caseTable[i].type) return false;
  }
  return true;
}
static_assert(typesAreDistinct(), "two cases share a \"type\" text");

Case decodeNamedCase(std::string_view type, const JSONValue& element) {
  // lower_bound gives the first entry not below the text. "pin" lands on "ping", which differs, so
  // it reads as Unknown("pin"); "Ping" also misses, because the comparison is case-sensitive.
  const auto* found = std::lower_bound(caseTable.begin(), caseTable.end(), type,
                                       [](const CaseEntry& entry, std::string_view text) { return entry.type < text; });
  if (found == caseTable.end() || found->type != type) return WireMessage::Unknown{std::string(type)};
  return found->decode(element);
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
        // Unknown goes through its own record, whose one field is named "type", so it writes that
        // key alone.
        if constexpr (std::is_same_v<std::decay_t<decltype(payload)>, Unknown>) {
          payload.encodeJSON(writer);
        } else {
          encodeFlatCase(writer, payload);
        }
      },
      value);
}

WireMessage WireMessage::decodeJSON(const JSONNode& node) {
  // Anything but an object fails before any key is looked at.
  if (node.element.kind() != JSONValue::Kind::object) {
    throw DecodingError::typeMismatch("Dictionary", node.element.describe());
  }
  // As records read keys: a later duplicate wins.
  std::optional<JSONValue> typeElement;
  node.element.forEachMember([&](std::string_view key, const JSONValue& value) {
    if (key == typeKey) typeElement = value;
  });
  // A missing "type" and a null one fail differently: keyNotFound here, valueNotFound inside the
  // try.
  if (!typeElement) throw DecodingError::keyNotFound(typeKey);
  std::string type;
  try {
    if (typeElement->kind() == JSONValue::Kind::null) throw DecodingError::valueNotFound("String");
    type = Coding::decodeValue<std::string>(*typeElement);
  } catch (DecodingError& error) {
    error.prependKey(typeKey);
    throw;
  }
  // The whole object goes to the case's decoder, which reads only its own fields; no payload has a
  // "type" field, so that key is ignored there.
  return WireMessage{decodeNamedCase(type, node.element)};
}

bool WireMessage::operator==(const WireMessage& other) const { return value == other.value; }

std::size_t WireMessage::hashValue() const {
  Hasher hasher;
  // Payloads with no fields, such as Ping and Pong, differ only in their index, which is why the
  // index is hashed first.
  hasher.combine(value.index());
  hasher.combine(std::visit([](const auto& payload) -> std::uint64_t { return payload.hashValue(); }, value));
  return hasher.finish();
}

namespace KestrelJSON {

std::string encode(const WireMessage& message) { return encoder(false).encode(message); }

WireMessage decode(std::string_view json) { return decoder().decode<WireMessage>(json); }

}  // namespace KestrelJSON
}  // namespace Kestrel
