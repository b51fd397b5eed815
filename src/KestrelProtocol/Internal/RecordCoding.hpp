#pragma once
// The coding rule of value records, derived from each record's one field list.
// Include this only in a record's source file: it holds the templates that
// turn the list into equality, hashing, encoding and decoding.
//
//   KESTREL_DEFINE_RECORD(Mark,
//       KESTREL_FIELD(points).defaulted(),
//       KESTREL_FIELD(bounds).defaultedFrom(&boundsOfPoints),
//       KESTREL_FIELD(frameIndex))
//
// A field is required unless its member is std::optional (missing or null
// reads as absent, absent is not written) or it is `defaulted` (missing or null
// reads as the record's default member value, or a value computed from the
// fields decoded before it). A `lenient` field also takes its default, or
// absence, when its present value fails to decode for any reason.

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Hasher.hpp"
#include "KestrelProtocol/Internal/JSONNode.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace kestrel {

template <class T, class M>
struct Field {
  std::string_view name;
  M T::*member;
  bool hasDefault = false;
  bool isLenient = false;
  M (*computeDefault)(const T&) = nullptr;

  constexpr Field defaulted() const {
    Field f = *this;
    f.hasDefault = true;
    return f;
  }
  constexpr Field defaultedFrom(M (*compute)(const T&)) const {
    Field f = defaulted();
    f.computeDefault = compute;
    return f;
  }
  constexpr Field lenient() const {
    Field f = defaulted();
    f.isLenient = true;
    return f;
  }
};

#define KESTREL_FIELD(name) ::kestrel::Field<Self, decltype(Self::name)>{#name, &Self::name}

namespace coding {

template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};

template <class V>
struct IsVector : std::false_type {};
template <class V>
struct IsVector<std::vector<V>> : std::true_type {};

inline const char* describeFound(const simdjson::dom::element& element) {
  switch (element.type()) {
    case simdjson::dom::element_type::ARRAY: return "an array";
    case simdjson::dom::element_type::OBJECT: return "a dictionary";
    case simdjson::dom::element_type::STRING: return "a string";
    case simdjson::dom::element_type::BOOL: return "a boolean";
    case simdjson::dom::element_type::NULL_VALUE: return "null";
    default: return "a number";
  }
}

template <class V>
constexpr std::string_view typeName() {
  if constexpr (std::is_same_v<V, std::string>) return "String";
  else if constexpr (std::is_same_v<V, bool>) return "Bool";
  else if constexpr (std::is_same_v<V, std::int64_t>) return "Int64";
  else if constexpr (std::is_same_v<V, double>) return "Double";
  else if constexpr (std::is_same_v<V, Date>) return "Date";
  else if constexpr (std::is_same_v<V, TextMap>) return "Dictionary";
  else if constexpr (IsVector<V>::value) return "Array";
  else if constexpr (TextEnum<V>) return EnumText<V>::typeName;
  else return V::recordName;
}

// ---- values: decode, encode, equality and hashing per kind ----

template <class V>
V decodeValue(const simdjson::dom::element& element);

template <class V>
void encodeValue(JSONWriter& writer, const V& value);

template <class V>
bool valueEqual(const V& a, const V& b);

template <class V>
void hashValue(Hasher& hasher, const V& value);

template <class V>
[[noreturn]] void mismatch(const simdjson::dom::element& element) {
  throw DecodingError::typeMismatch(typeName<V>(), describeFound(element));
}

template <class V>
V decodeValue(const simdjson::dom::element& element) {
  using simdjson::dom::element_type;
  if constexpr (std::is_same_v<V, std::string>) {
    std::string_view text;
    if (element.get(text) != simdjson::SUCCESS) mismatch<V>(element);
    return std::string(text);
  } else if constexpr (std::is_same_v<V, bool>) {
    bool flag = false;
    if (element.get(flag) != simdjson::SUCCESS) mismatch<V>(element);
    return flag;
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    switch (element.type()) {
      case element_type::INT64: return element.get_int64().value_unsafe();
      case element_type::UINT64:
        throw DecodingError::dataCorrupted("Parsed JSON number <" + std::to_string(element.get_uint64().value_unsafe()) +
                                           "> does not fit in Int64.");
      case element_type::DOUBLE: {
        // An integral number written with a fraction or exponent is still
        // that integer; anything else has no Int64 value.
        const double d = element.get_double().value_unsafe();
        if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
          return static_cast<std::int64_t>(d);
        }
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
        throw DecodingError::dataCorrupted("Parsed JSON number <" + std::string(buffer, end) +
                                           "> does not fit in Int64.");
      }
      default: mismatch<V>(element);
    }
  } else if constexpr (std::is_same_v<V, double>) {
    switch (element.type()) {
      case element_type::INT64: return static_cast<double>(element.get_int64().value_unsafe());
      case element_type::UINT64: return static_cast<double>(element.get_uint64().value_unsafe());
      case element_type::DOUBLE: return element.get_double().value_unsafe();
      default: mismatch<V>(element);
    }
  } else if constexpr (std::is_same_v<V, Date>) {
    std::string_view text;
    if (element.get(text) != simdjson::SUCCESS) mismatch<V>(element);
    if (auto date = Date::parseISO8601(text)) return *date;
    throw DecodingError::dataCorrupted("Unrecognized date " + std::string(text));
  } else if constexpr (TextEnum<V>) {
    std::string_view text;
    if (element.get(text) != simdjson::SUCCESS) mismatch<V>(element);
    if (auto value = fromRawValue<V>(text)) return *value;
    if constexpr (requires { EnumText<V>::fallback; }) {
      return EnumText<V>::fallback;
    } else {
      throw DecodingError::dataCorrupted("Cannot initialize " + std::string(EnumText<V>::typeName) +
                                         " from invalid String value " + std::string(text));
    }
  } else if constexpr (std::is_same_v<V, TextMap>) {
    simdjson::dom::object object;
    if (element.get(object) != simdjson::SUCCESS) mismatch<V>(element);
    TextMap map;
    for (const auto member : object) {
      try {
        map.insert_or_assign(std::string(member.key), decodeValue<std::string>(member.value));
      } catch (DecodingError& error) {
        error.prependKey(member.key);
        throw;
      }
    }
    return map;
  } else if constexpr (IsVector<V>::value) {
    using Element = typename V::value_type;
    simdjson::dom::array array;
    if (element.get(array) != simdjson::SUCCESS) mismatch<V>(element);
    V list;
    list.reserve(array.size());
    std::size_t index = 0;
    for (const auto item : array) {
      try {
        list.push_back(decodeValue<Element>(item));
      } catch (DecodingError& error) {
        error.prependIndex(index);
        throw;
      }
      ++index;
    }
    return list;
  } else {
    return V::decodeJSON(JSONNode{element});
  }
}

template <class V>
void encodeValue(JSONWriter& writer, const V& value) {
  if constexpr (std::is_same_v<V, std::string>) {
    writer.string(value);
  } else if constexpr (std::is_same_v<V, bool>) {
    writer.boolean(value);
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    writer.integer(value);
  } else if constexpr (std::is_same_v<V, double>) {
    writer.number(value);
  } else if constexpr (std::is_same_v<V, Date>) {
    writer.date(value);
  } else if constexpr (TextEnum<V>) {
    writer.string(rawValue(value));
  } else if constexpr (std::is_same_v<V, TextMap>) {
    // std::map keeps keys in byte order, which is code point order for UTF-8.
    writer.beginObject();
    for (const auto& [key, text] : value) {
      writer.key(key);
      writer.string(text);
    }
    writer.endObject();
  } else if constexpr (IsVector<V>::value) {
    writer.beginArray();
    std::size_t index = 0;
    for (const auto& item : value) {
      try {
        encodeValue(writer, item);
      } catch (EncodingError& error) {
        error.prependIndex(index);
        throw;
      }
      ++index;
    }
    writer.endArray();
  } else {
    value.encodeJSON(writer);
  }
}

inline bool textMapEqual(const TextMap& a, const TextMap& b) {
  if (a.size() != b.size()) return false;
  bool sameOrder = true;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !UnicodeText::canonicallyEqual(i->second, j->second)) {
      sameOrder = false;
      break;
    }
  }
  if (sameOrder) return true;
  // Keys that differ only in normalization sort apart; compare normalized.
  auto normalized = [](const TextMap& map) {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(map.size());
    for (const auto& [key, text] : map) entries.emplace_back(UnicodeText::nfc(key), UnicodeText::nfc(text));
    std::sort(entries.begin(), entries.end());
    return entries;
  };
  return normalized(a) == normalized(b);
}

template <class V>
bool valueEqual(const V& a, const V& b) {
  if constexpr (std::is_same_v<V, std::string>) {
    return UnicodeText::canonicallyEqual(a, b);
  } else if constexpr (std::is_same_v<V, TextMap>) {
    return textMapEqual(a, b);
  } else if constexpr (IsOptional<V>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || valueEqual(*a, *b);
  } else if constexpr (IsVector<V>::value) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!valueEqual(a[i], b[i])) return false;
    }
    return true;
  } else {
    return a == b;
  }
}

template <class V>
void hashValue(Hasher& hasher, const V& value) {
  if constexpr (std::is_same_v<V, std::string>) {
    hasher.combine(UnicodeText::canonicalHash(value));
  } else if constexpr (std::is_same_v<V, bool>) {
    hasher.combine(value ? 1 : 0);
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    hasher.combine(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<V, double>) {
    const double normalized = value == 0 ? 0.0 : value;  // -0 hashes as 0
    hasher.combine(std::bit_cast<std::uint64_t>(normalized));
  } else if constexpr (std::is_same_v<V, Date>) {
    hasher.combine(static_cast<std::uint64_t>(value.microsecondsSince1970));
  } else if constexpr (TextEnum<V>) {
    hasher.combine(std::hash<std::string_view>{}(rawValue(value)));
  } else if constexpr (std::is_same_v<V, TextMap>) {
    // Independent of entry order: a sum of per-entry hashes.
    std::uint64_t sum = 0;
    for (const auto& [key, text] : value) {
      Hasher entry;
      entry.combine(UnicodeText::canonicalHash(key));
      entry.combine(UnicodeText::canonicalHash(text));
      sum += entry.finish();
    }
    hasher.combine(value.size());
    hasher.combine(sum);
  } else if constexpr (IsOptional<V>::value) {
    hasher.combine(value.has_value() ? 1 : 0);
    if (value) hashValue(hasher, *value);
  } else if constexpr (IsVector<V>::value) {
    hasher.combine(value.size());
    for (const auto& item : value) hashValue(hasher, item);
  } else {
    hasher.combine(value.hashValue());
  }
}

// ---- records ----

// A record may refuse values that its fields accept one by one (a tree too
// deep to read back, say) with a static `codingProblem` giving the reason.
template <class T>
void checkCodable(const T& record, bool decoding) {
  if constexpr (requires {
                  { T::codingProblem(record) } -> std::same_as<std::optional<std::string>>;
                }) {
    if (auto problem = T::codingProblem(record)) {
      if (decoding) throw DecodingError::dataCorrupted(std::move(*problem));
      throw EncodingError(std::move(*problem));
    }
  }
}

template <class T>
constexpr auto schemaFields() {
  return RecordSchema<T>::fields();
}

template <class T>
constexpr std::size_t fieldCount = std::tuple_size_v<decltype(schemaFields<T>())>;

template <class T>
constexpr auto fieldNames() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                    schemaFields<T>());
}

// Field indexes in ascending order of their keys, for pretty output.
template <class T>
constexpr auto sortedFieldOrder() {
  constexpr auto names = fieldNames<T>();
  std::array<std::size_t, names.size()> order{};
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
  return order;
}

template <class T>
const T& defaultRecord() {
  static const T defaults{};
  return defaults;
}

template <class T, class M>
M defaultOf(const Field<T, M>& field, const T& partial) {
  if (field.computeDefault != nullptr) return field.computeDefault(partial);
  return defaultRecord<T>().*(field.member);
}

template <class T, std::size_t I>
void encodeField(const T& record, JSONWriter& writer) {
  constexpr auto field = std::get<I>(schemaFields<T>());
  const auto& value = record.*(field.member);
  try {
    if constexpr (IsOptional<std::remove_cvref_t<decltype(value)>>::value) {
      if (!value) return;
      writer.key(field.name);
      encodeValue(writer, *value);
    } else {
      writer.key(field.name);
      encodeValue(writer, value);
    }
  } catch (EncodingError& error) {
    error.prependKey(field.name);
    throw;
  }
}

template <class T, std::size_t... I>
constexpr auto fieldEncoders(std::index_sequence<I...>) {
  return std::array<void (*)(const T&, JSONWriter&), sizeof...(I)>{&encodeField<T, I>...};
}

template <class T>
void encodeRecord(JSONWriter& writer, const T& record) {
  constexpr std::size_t count = fieldCount<T>;
  static constexpr auto encoders = fieldEncoders<T>(std::make_index_sequence<count>{});
  static constexpr auto sorted = sortedFieldOrder<T>();
  checkCodable(record, false);
  writer.beginObject();
  if (writer.sortsKeys()) {
    for (std::size_t index : sorted) encoders[index](record, writer);
  } else {
    for (const auto& encode : encoders) encode(record, writer);
  }
  writer.endObject();
}

template <class T, std::size_t I>
void decodeField(T& record, const simdjson::dom::element* element) {
  constexpr auto field = std::get<I>(schemaFields<T>());
  using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
  auto& target = record.*(field.member);
  const bool missing = element == nullptr;
  if (missing || element->is_null()) {
    if constexpr (IsOptional<Member>::value) {
      target = std::nullopt;
      return;
    } else {
      if (field.hasDefault) {
        target = defaultOf(field, record);
        return;
      }
      if (missing) throw DecodingError::keyNotFound(field.name);
      DecodingError error = DecodingError::valueNotFound(typeName<Member>());
      error.prependKey(field.name);
      throw error;
    }
  }
  try {
    if constexpr (IsOptional<Member>::value) {
      target = decodeValue<typename Member::value_type>(*element);
    } else {
      target = decodeValue<Member>(*element);
    }
  } catch (DecodingError& error) {
    if (!field.isLenient) {
      error.prependKey(field.name);
      throw;
    }
    if constexpr (IsOptional<Member>::value) {
      target = std::nullopt;
    } else {
      target = defaultOf(field, record);
    }
  }
}

template <class T, std::size_t... I>
void decodeFields(T& record, const std::array<const simdjson::dom::element*, sizeof...(I)>& slots,
                  std::index_sequence<I...>) {
  (decodeField<T, I>(record, slots[I]), ...);
}

template <class T>
T decodeRecord(const simdjson::dom::element& element) {
  constexpr std::size_t count = fieldCount<T>;
  static constexpr auto names = fieldNames<T>();
  simdjson::dom::object object;
  if (element.get(object) != simdjson::SUCCESS) {
    throw DecodingError::typeMismatch("Dictionary", describeFound(element));
  }
  // One pass over the members; later duplicates of a key win.
  std::array<simdjson::dom::element, count> values{};
  std::array<const simdjson::dom::element*, count> slots{};
  for (const auto member : object) {
    for (std::size_t i = 0; i < count; ++i) {
      if (names[i] == member.key) {
        values[i] = member.value;
        slots[i] = &values[i];
        break;
      }
    }
  }
  T record{};
  decodeFields(record, slots, std::make_index_sequence<count>{});
  checkCodable(record, true);
  return record;
}

template <class T, std::size_t... I>
bool recordEqual(const T& a, const T& b, std::index_sequence<I...>) {
  return (valueEqual(a.*(std::get<I>(schemaFields<T>()).member), b.*(std::get<I>(schemaFields<T>()).member)) && ...);
}

template <class T, std::size_t... I>
void recordHash(Hasher& hasher, const T& record, std::index_sequence<I...>) {
  (hashValue(hasher, record.*(std::get<I>(schemaFields<T>()).member)), ...);
}

}  // namespace coding

#define KESTREL_DEFINE_RECORD_SCHEMA(T, ...)                                \
  template <>                                                               \
  struct RecordSchema<T> {                                                  \
    using Self = T;                                                         \
    static constexpr auto fields() { return std::make_tuple(__VA_ARGS__); } \
  };

#define KESTREL_DEFINE_RECORD_CODING_ONLY(T)                                                                 \
  void T::encodeJSON(::kestrel::JSONWriter& writer) const { ::kestrel::coding::encodeRecord(writer, *this); } \
  T T::decodeJSON(const ::kestrel::JSONNode& node) { return ::kestrel::coding::decodeRecord<T>(node.element); }

#define KESTREL_DEFINE_RECORD_EQUALITY_ONLY(T)                                                                  \
  bool T::operator==(const T& other) const {                                                                    \
    return ::kestrel::coding::recordEqual(*this, other, std::make_index_sequence<::kestrel::coding::fieldCount<T>>{}); \
  }                                                                                                             \
  std::size_t T::hashValue() const {                                                                            \
    ::kestrel::Hasher hasher;                                                                                   \
    ::kestrel::coding::recordHash(hasher, *this, std::make_index_sequence<::kestrel::coding::fieldCount<T>>{}); \
    return hasher.finish();                                                                                     \
  }

// JSON coding alone, for records whose equality is not field-wise.
#define KESTREL_DEFINE_RECORD_CODING(T, ...) \
  KESTREL_DEFINE_RECORD_SCHEMA(T, __VA_ARGS__) \
  KESTREL_DEFINE_RECORD_CODING_ONLY(T)

// Equality and hashing alone, for records whose JSON form is not their field
// list (or that have none).
#define KESTREL_DEFINE_RECORD_EQUALITY(T, ...) \
  KESTREL_DEFINE_RECORD_SCHEMA(T, __VA_ARGS__) \
  KESTREL_DEFINE_RECORD_EQUALITY_ONLY(T)

#define KESTREL_DEFINE_RECORD(T, ...)           \
  KESTREL_DEFINE_RECORD_SCHEMA(T, __VA_ARGS__) \
  KESTREL_DEFINE_RECORD_CODING_ONLY(T)         \
  KESTREL_DEFINE_RECORD_EQUALITY_ONLY(T)

}  // namespace kestrel
