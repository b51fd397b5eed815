/*
 * Encodes a ConversationOpener as a JSON object with a single member named after its variant case,
 * and decodes it through a table of per-case decoders indexed by the member that was found.
 * openerCaseNames, openerCaseDecoders and the logName table all follow the variant's order, so
 * value.index() and a decoded index agree. Equality and hashing cover both the case and any
 * payload.
 */
#include "KestrelCore/Agents/ConversationOpener.hpp"

#include <array>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// URL stores its link under the member name "_0" rather than under a name of its own.
KESTREL_DEFINE_RECORD(ConversationOpener::URL, ::Kestrel::Field<Self, std::string>{"_0", &Self::link})
KESTREL_DEFINE_RECORD(ConversationOpener::Window, KESTREL_FIELD(title))

namespace {

// The member names of the cases, in the variant's order.
constexpr std::array<std::string_view, 4> openerCaseNames = {"app", "url", "terminalTab", "window"};
// Fails to compile if a case is added to the variant without being added to this list.
static_assert(openerCaseNames.size() == std::variant_size_v<ConversationOpener::Case>);

template <std::size_t I>
ConversationOpener::Case decodeOpenerCase(const JSONValue& payload) {
  using C = std::variant_alternative_t<I, ConversationOpener::Case>;
  // App and TerminalTab have no fields, so their payload is only checked to be an object.
  if constexpr (std::is_empty_v<C>) {
    // Whatever such a payload holds means nothing, as long as it is an object.
    if (payload.kind() != JSONValue::Kind::object) throw DecodingError::typeMismatch("Dictionary", payload.describe());
    return C{};
  } else {
    return Coding::decodeRecord<C>(payload);
  }
}

using OpenerCaseDecoder = ConversationOpener::Case (*)(const JSONValue&);
constexpr std::array<OpenerCaseDecoder, 4> openerCaseDecoders = {&decodeOpenerCase<0>, &decodeOpenerCase<1>,
                                                                 &decodeOpenerCase<2>, &decodeOpenerCase<3>};

}  // namespace

std::string_view ConversationOpener::logName() const noexcept {
  constexpr std::array<std::string_view, 4> names = {"app", "link", "tab", "window"};
  // These report names differ from the JSON names ("link" for url, "tab" for terminalTab).
  return names[value.index()];
}

void ConversationOpener::encodeJSON(JSONWriter& writer) const {
  writer.beginObject();
  writer.key(openerCaseNames[value.index()]);
  std::visit(
      [&](const auto& payload) {
        if constexpr (std::is_empty_v<std::decay_t<decltype(payload)>>) {
          writer.beginObject();
          writer.endObject();
        } else {
          payload.encodeJSON(writer);
        }
      },
      value);
  writer.endObject();
}

ConversationOpener ConversationOpener::decodeJSON(const JSONNode& node) {
  // Errors raised while choosing the case come from singleCase itself and are not prefixed below.
  const auto [chosen, payload] = Coding::singleCase(node.element, openerCaseNames);
  try {
    return ConversationOpener{openerCaseDecoders[chosen](payload)};
  } catch (DecodingError& error) {
    // Prefixes the case name, so a failure inside a payload points at its member, then rethrows
    // the same error.
    error.prependKey(openerCaseNames[chosen]);
    throw;
  }
}

bool ConversationOpener::operator==(const ConversationOpener& other) const { return value == other.value; }

std::size_t ConversationOpener::hashValue() const {
  Hasher hasher;
  // The index is combined first so App and TerminalTab, which have no payload, still hash
  // differently.
  hasher.combine(value.index());
  std::visit(
      [&](const auto& payload) {
        if constexpr (!std::is_empty_v<std::decay_t<decltype(payload)>>) hasher.combine(payload.hashValue());
      },
      value);
  return hasher.finish();
}

}  // namespace Kestrel
