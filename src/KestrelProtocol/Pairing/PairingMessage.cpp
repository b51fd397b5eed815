/*
 * Reads and writes pairing messages as flat JSON objects: the "type" member picks the case, and
 * the other members are that case's string fields. decode caps the size and parses the input. It
 * then walks PairingMessage::Case in order at compile time until a case's type matches, and reads
 * that case's coded fields through presentText. encoded writes the type and then each field from
 * the same field lists. decode answers nullopt for input it refuses, and encoded answers an empty
 * string when writing fails.
 */
#include "KestrelProtocol/Pairing/PairingMessage.hpp"

#include <nlohmann/json.hpp>

#include <tuple>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Pairing/DeviceApproval.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {
namespace {

// Supplies the relay URL when an offer omits it, so offers without that member still decode.
std::string offerDefaultRelayURL(const PairingMessage::PairOffer&) {
  return std::string(DeviceApproval::defaultRelayURL);
}

}  // namespace

// Each case lists its fields once: equality and hashing, and the reading and
// writing below, come from these lists.
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::PairChallenge, KESTREL_FIELD(challenge))
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::PairProof, KESTREL_FIELD(pairID), KESTREL_FIELD(proof),
                               KESTREL_FIELD(challenge))
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::PairOffer,
                               KESTREL_FIELD(relayURL).defaultedFrom(&offerDefaultRelayURL), KESTREL_FIELD(pairID),
                               KESTREL_FIELD(commitment))
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::PairReveal, KESTREL_FIELD(macPublicKey))
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::Approved, KESTREL_FIELD(proof))
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::Denied)
KESTREL_DEFINE_RECORD_EQUALITY(PairingMessage::ApprovalRequired)

namespace {

constexpr std::string_view pairingTypeKey = "type";

template <std::size_t... I>
constexpr bool typesFollowCases(std::index_sequence<I...>) {
  return ((PairingMessage::types[I] == std::variant_alternative_t<I, PairingMessage::Case>::type) && ...);
}
// Fails the build if the types table and the Case variant differ in length or in the order of
// their type names, so the two must change together.
static_assert(std::variant_size_v<PairingMessage::Case> == PairingMessage::types.size() &&
              typesFollowCases(std::make_index_sequence<PairingMessage::types.size()>{}));

// A member counts only as a non-empty string of at most 512 characters; the
// byte count settles most texts before any cluster is counted.
std::optional<std::string> presentText(const nlohmann::json& object, std::string_view name) {
  const auto found = object.find(name);
  // A member that is not a string counts as absent, the same as a missing one.
  if (found == object.end() || !found->is_string()) return std::nullopt;
  const auto& text = found->get_ref<const std::string&>();
  if (text.empty()) return std::nullopt;
  // Clusters are counted only when the byte count exceeds the limit. Every cluster takes at least
  // one byte, so a text within the limit in bytes can never exceed it in clusters.
  if (text.size() > PairingMessage::maxFieldCharacters &&
      UnicodeText::graphemeCount(text) > PairingMessage::maxFieldCharacters) {
    return std::nullopt;
  }
  return text;
}

template <class C, class M>
void readPairingField(C& message, const Field<C, M>& field, const nlohmann::json& object, bool& complete) {
  std::optional<std::string> text = presentText(object, field.name);
  auto& target = message.*(field.member);
  // An optional field takes the text or nothing. A missing required field takes its default if it
  // has one; otherwise the whole message is refused.
  if constexpr (Coding::IsOptional<M>::value) {
    target = std::move(text);
  } else if (text) {
    target = std::move(*text);
  } else if (field.hasDefault) {
    target = Coding::defaultOf(field, message);
  } else {
    complete = false;
  }
}

template <class C>
std::optional<PairingMessage> decodePairingCase(const nlohmann::json& object) {
  C message{};
  bool complete = true;
  // Reads every field even after one fails, then refuses the message if any required field was
  // absent.
  std::apply([&](const auto&... field) { (readPairingField(message, field, object, complete), ...); },
             Coding::codedFields<C>);
  if (!complete) return std::nullopt;
  return PairingMessage{std::move(message)};
}

template <std::size_t I = 0>
std::optional<PairingMessage> decodeNamedPairingCase(std::string_view type, const nlohmann::json& object) {
  // Past the last case no type has matched, so an unknown type decodes to nothing.
  if constexpr (I == std::variant_size_v<PairingMessage::Case>) {
    return std::nullopt;
  } else {
    using C = std::variant_alternative_t<I, PairingMessage::Case>;
    if (type == C::type) return decodePairingCase<C>(object);
    return decodeNamedPairingCase<I + 1>(type, object);
  }
}

void writePairingField(nlohmann::json& object, std::string_view name, const std::string& text) {
  object[std::string(name)] = text;
}

void writePairingField(nlohmann::json& object, std::string_view name, const std::optional<std::string>& text) {
  // An absent optional field is left out of the object rather than written as null.
  if (text) writePairingField(object, name, *text);
}

}  // namespace

std::string_view PairingMessage::type() const {
  return std::visit([](const auto& payload) { return std::decay_t<decltype(payload)>::type; }, value);
}

std::optional<PairingMessage> PairingMessage::decode(std::string_view bytes) {
  // Input over the size cap is refused before it is parsed.
  if (bytes.size() > maxBytes) return std::nullopt;
  nlohmann::json object;
  try {
    object = UntypedJSON::parse(bytes);
  } catch (const DecodingError&) {
    return std::nullopt;
  }
  if (!object.is_object()) return std::nullopt;
  const auto type = object.find(pairingTypeKey);
  if (type == object.end() || !type->is_string()) return std::nullopt;
  return decodeNamedPairingCase(type->get_ref<const std::string&>(), object);
}

std::string PairingMessage::encoded() const {
  nlohmann::json object = nlohmann::json::object();
  object[std::string(pairingTypeKey)] = std::string(type());
  std::visit(
      [&](const auto& payload) {
        using C = std::decay_t<decltype(payload)>;
        // Fields are written from the same lists decode reads, each under that field's own name.
        std::apply([&](const auto&... field) { (writePairingField(object, field.name, payload.*(field.member)), ...); },
                   Coding::codedFields<C>);
      },
      value);
  try {
    return UntypedJSON::write(object);
  } catch (const EncodingError&) {
    return {};
  }
}

std::size_t PairingMessage::hashValue() const {
  Hasher hasher;
  // The case index enters the hash too, so cases whose field hashes are equal still hash
  // differently.
  hasher.combine(value.index());
  hasher.combine(std::visit([](const auto& payload) -> std::uint64_t { return payload.hashValue(); }, value));
  return hasher.finish();
}

}  // namespace Kestrel
