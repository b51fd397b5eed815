#pragma once
// The coding rule of value records, derived from each record's one field list.
// Include this only in a record's source file: it holds the templates that
// turn the list into equality, hashing, encoding and decoding.
//
//   KESTREL_DEFINE_RECORD(Mark,
//       KESTREL_FIELD(points).defaulted(),
//       KESTREL_FIELD(bounds).defaultedFrom(&boundsOfPoints),
//       KESTREL_FIELD(frameIndex), KESTREL_FIELD(note), KESTREL_FIELD(clipMs))
//
// The list names every member of the record once, in any order; the build
// fails, naming the record and both counts, when it names fewer or more. A
// member that is not part of the record's value (a cache, a handle) is named
// with KESTREL_UNCODED(member): it is then neither written nor read, and
// equality and hashing ignore it. The members are counted as the braces of an
// aggregate, so a record is one: public members, no constructors, no base
// classes (a type that needs a constructor wraps a record instead).
//
// A field is required unless its member is std::optional (missing or null
// reads as absent, absent is not written) or it says otherwise:
//   .defaulted()           missing or null reads as the member's default
//                          value in a default-constructed record
//   .defaultedFrom(&f)     ... or as f(record), computed from the fields
//                          listed before it
//   .lenient()             also takes the default (or absence) when the
//                          value is there but fails to decode for any reason
//   .readsOtherTypesWith(&f)
//                          a value of a JSON type the member's own rule does
//                          not read (a number for a text, say) is read by
//                          f(const JSONValue&) instead; f returns the member's
//                          value (what its optional holds) or throws
//                          DecodingError. Never sees null.
//   .nullWhenAbsent()      an absent optional is written as null rather
//                          than left out
//   .itemsDecodedInParallel()
//                          a list whose items are decoded on the parallel
//                          loop when it is long (parallelItemsMinimum) and
//                          more than one core is free: for lists of large
//                          records. What is read, and the error a bad item
//                          gives, are those of reading in order.
// The options compose: KESTREL_FIELD(code).readsOtherTypesWith(&decimalText).lenient()
// reads a number as its text and anything unreadable as the default.
//
// Members are texts (std::string, compared by canonical equivalence), bool,
// std::int64_t, double, Date, enumerations with an EnumText table, records,
// and std::vector, std::set and maps from text (std::map<std::string, V>,
// TextMap among them) of those; any of them may be held in a std::optional.
// A set travels as an array in its own order, reads duplicates as one item,
// and compares and hashes without regard to order (a set of texts by the
// canonical form of each). A record that
// only compares (KESTREL_DEFINE_RECORD_EQUALITY) may also hold maps keyed by
// any of those.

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
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "KestrelProtocol/Internal/JSONNode.hpp"
#include "KestrelProtocol/Internal/JSONValue.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Hasher.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/ParallelLoop.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

namespace Coding {

template <class V>
struct IsOptional : std::false_type {};
template <class V>
struct IsOptional<std::optional<V>> : std::true_type {};

template <class V>
struct IsVector : std::false_type {};
template <class V>
struct IsVector<std::vector<V>> : std::true_type {};

template <class V>
struct IsSet : std::false_type {};
template <class V>
struct IsSet<std::set<V>> : std::true_type {};

// Maps from text to any coded value; TextMap is one.
template <class V>
struct IsTextKeyedMap : std::false_type {};
template <class V>
struct IsTextKeyedMap<std::map<std::string, V>> : std::true_type {};

// Maps keyed by other values (argument lists, say) have no JSON form, but
// compare and hash like the rest of a record.
template <class M>
struct IsValueKeyedMap : std::false_type {};
template <class K, class V>
struct IsValueKeyedMap<std::map<K, V>> : std::bool_constant<!std::is_same_v<K, std::string>> {};

// What a member's JSON value holds: the member, or what its optional holds.
template <class M>
struct ValueOf {
  using type = M;
};
template <class M>
struct ValueOf<std::optional<M>> {
  using type = M;
};

}  // namespace Coding

template <class T, class M>
struct Field {
  using Value = typename Coding::ValueOf<M>::type;

  std::string_view name;
  M T::*member;
  bool hasDefault = false;
  bool isLenient = false;
  bool writesNull = false;
  bool readsOther = false;  // the pointer alone is no constant for inline functions
  bool inParallel = false;
  M (*computeDefault)(const T&) = nullptr;
  Value (*readOther)(const JSONValue&) = nullptr;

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
  constexpr Field readsOtherTypesWith(Value (*reader)(const JSONValue&)) const {
    Field f = *this;
    f.readsOther = true;
    f.readOther = reader;
    return f;
  }
  constexpr Field itemsDecodedInParallel() const {
    static_assert(Coding::IsVector<Value>::value, "only a list's items can be decoded in parallel");
    Field f = *this;
    f.inParallel = true;
    return f;
  }
  constexpr Field nullWhenAbsent() const {
    static_assert(Coding::IsOptional<M>::value, "only an optional member can be absent");
    Field f = *this;
    f.writesNull = true;
    return f;
  }
};

// A member the coding rule leaves alone; see the top of this file.
template <class T, class M>
struct UncodedMember {
  std::string_view name;
};

#define KESTREL_FIELD(name) ::Kestrel::Field<Self, decltype(Self::name)>{#name, &Self::name}
#define KESTREL_UNCODED(name) ::Kestrel::UncodedMember<Self, decltype(Self::name)>{#name}

namespace Coding {

template <class V>
constexpr std::string_view typeName() {
  if constexpr (std::is_same_v<V, std::string>) return "String";
  else if constexpr (std::is_same_v<V, bool>) return "Bool";
  else if constexpr (std::is_same_v<V, std::int64_t>) return "Int64";
  else if constexpr (std::is_same_v<V, double>) return "Double";
  else if constexpr (std::is_same_v<V, Date>) return "Date";
  else if constexpr (IsTextKeyedMap<V>::value) return "Dictionary";
  else if constexpr (IsVector<V>::value || IsSet<V>::value) return "Array";
  else if constexpr (TextEnum<V>) return EnumText<V>::typeName;
  else return V::recordName;
}

// The JSON kinds a value's own rule reads; a field may read the others with
// a reader of its own.
template <class V>
constexpr bool readsKind(JSONValue::Kind kind) {
  using K = JSONValue::Kind;
  if constexpr (std::is_same_v<V, std::string> || std::is_same_v<V, Date> || TextEnum<V>) {
    return kind == K::string;
  } else if constexpr (std::is_same_v<V, bool>) {
    return kind == K::boolean;
  } else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double>) {
    return kind == K::integer || kind == K::largeInteger || kind == K::number;
  } else if constexpr (IsVector<V>::value || IsSet<V>::value) {
    return kind == K::array;
  } else {
    return kind == K::object;
  }
}

// ---- values: decode, encode, equality and hashing per kind ----

template <class V>
V decodeValue(const JSONValue& value);

template <class V>
void encodeValue(JSONWriter& writer, const V& value);

template <class V>
bool valueEqual(const V& a, const V& b);

template <class V>
void hashValue(Hasher& hasher, const V& value);

template <class V>
[[noreturn]] void mismatch(const JSONValue& value) {
  throw DecodingError::typeMismatch(typeName<V>(), value.describe());
}

// An array's items or an object's members, each failure marked with where
// it happened; a value of another kind is a mismatch with the type named.
template <class Each>
void readItems(const JSONValue& value, std::string_view expected, Each&& each) {
  const bool isArray = value.forEachItem([&](std::size_t index, const JSONValue& item) {
    try {
      each(item);
    } catch (DecodingError& error) {
      error.prependIndex(index);
      throw;
    }
  });
  if (!isArray) throw DecodingError::typeMismatch(expected, value.describe());
}

template <class Each>
void readMembers(const JSONValue& value, std::string_view expected, Each&& each) {
  const bool isObject = value.forEachMember([&](std::string_view key, const JSONValue& member) {
    try {
      each(key, member);
    } catch (DecodingError& error) {
      error.prependKey(key);
      throw;
    }
  });
  if (!isObject) throw DecodingError::typeMismatch(expected, value.describe());
}

// Kept out of line, so that the reads that succeed stay small enough to inline.
[[noreturn, gnu::cold, gnu::noinline]] inline void doesNotFitInInt64(const JSONValue& value) {
  std::string number;
  if (value.kind() == JSONValue::Kind::largeInteger) {
    number = std::to_string(value.largeInteger());
  } else {
    char buffer[32];
    number.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, value.number()).ptr);
  }
  throw DecodingError::dataCorrupted("Parsed JSON number <" + number + "> does not fit in Int64.");
}

inline std::int64_t integerOf(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::integer: return value.integer();
    case JSONValue::Kind::largeInteger: doesNotFitInInt64(value);
    case JSONValue::Kind::number: {
      // An integral number written with a fraction or exponent is still
      // that integer; anything else has no Int64 value.
      const double d = value.number();
      if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        return static_cast<std::int64_t>(d);
      }
      doesNotFitInInt64(value);
    }
    default: mismatch<std::int64_t>(value);
  }
}

inline double doubleOf(const JSONValue& value) {
  switch (value.kind()) {
    case JSONValue::Kind::integer: return static_cast<double>(value.integer());
    case JSONValue::Kind::largeInteger: return static_cast<double>(value.largeInteger());
    case JSONValue::Kind::number: return value.number();
    default: mismatch<double>(value);
  }
}

template <class V>
std::string_view textOf(const JSONValue& value) {
  if (value.kind() != JSONValue::Kind::string) mismatch<V>(value);
  return value.text();
}

template <class V>
V decodeValue(const JSONValue& value) {
  using Kind = JSONValue::Kind;
  if constexpr (std::is_same_v<V, std::string>) {
    return std::string(textOf<V>(value));
  } else if constexpr (std::is_same_v<V, bool>) {
    if (value.kind() != Kind::boolean) mismatch<V>(value);
    return value.boolean();
  } else if constexpr (std::is_same_v<V, std::int64_t>) {
    return integerOf(value);
  } else if constexpr (std::is_same_v<V, double>) {
    return doubleOf(value);
  } else if constexpr (std::is_same_v<V, Date>) {
    const std::string_view text = textOf<V>(value);
    if (auto date = Date::parseISO8601(text)) return *date;
    throw DecodingError::dataCorrupted("Unrecognized date " + std::string(text));
  } else if constexpr (TextEnum<V>) {
    const std::string_view text = textOf<V>(value);
    if (auto known = fromRawValue<V>(text)) return *known;
    if constexpr (requires { EnumText<V>::fallback; }) {
      return EnumText<V>::fallback;
    } else {
      throw DecodingError::dataCorrupted("Cannot initialize " + std::string(EnumText<V>::typeName) +
                                         " from invalid String value " + std::string(text));
    }
  } else if constexpr (IsTextKeyedMap<V>::value) {
    V map;
    readMembers(value, typeName<V>(), [&](std::string_view key, const JSONValue& member) {
      map.insert_or_assign(std::string(key), decodeValue<typename V::mapped_type>(member));
    });
    return map;
  } else if constexpr (IsVector<V>::value) {
    V list;
    list.reserve(value.sizeHint());
    readItems(value, typeName<V>(), [&](const JSONValue& item) { list.push_back(decodeValue<typename V::value_type>(item)); });
    return list;
  } else if constexpr (IsSet<V>::value) {
    V set;
    readItems(value, typeName<V>(), [&](const JSONValue& item) { set.insert(decodeValue<typename V::value_type>(item)); });
    return set;
  } else {
    return V::decodeJSON(JSONNode{value});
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
  } else if constexpr (IsTextKeyedMap<V>::value) {
    // std::map keeps keys in byte order, which is code point order for UTF-8.
    writer.beginObject();
    for (const auto& [key, item] : value) {
      writer.key(key);
      try {
        encodeValue(writer, item);
      } catch (EncodingError& error) {
        error.prependKey(key);
        throw;
      }
    }
    writer.endObject();
  } else if constexpr (IsVector<V>::value || IsSet<V>::value) {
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

// Below this many items the threads would cost more than they spare.
inline constexpr std::size_t parallelItemsMinimum = 256;

// A list read as decodeValue reads it, its items decoded on the parallel
// loop. The document is only read, so the threads share it; a bad item sends
// the reading back to the order, so that the error is the first in it.
template <class V>
V decodeItemsInParallel(const JSONValue& value) {
  if (value.kind() != JSONValue::Kind::array || value.sizeHint() < parallelItemsMinimum ||
      ParallelLoop::availableCores() < 2) {
    return decodeValue<V>(value);
  }
  std::vector<JSONValue> items;
  items.reserve(value.sizeHint());
  value.forEachItem([&](std::size_t, const JSONValue& item) { items.push_back(item); });
  V list(items.size());
  try {
    ParallelLoop::run(items.size(), [&](std::size_t i) { list[i] = decodeValue<typename V::value_type>(items[i]); });
  } catch (const DecodingError&) {
    return decodeValue<V>(value);
  }
  return list;
}

template <class Map>
bool mapEqual(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  bool sameOrder = true;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || !valueEqual(i->second, j->second)) {
      sameOrder = false;
      break;
    }
  }
  if (sameOrder) return true;
  // Keys that differ only in normalization sort apart: compare by normalized
  // key. Within one map two keys can still normalize alike; their values
  // then match in any order.
  using Entry = std::pair<std::string, const typename Map::mapped_type*>;
  const auto normalized = [](const Map& map) {
    std::vector<Entry> entries;
    entries.reserve(map.size());
    for (const auto& [key, item] : map) entries.emplace_back(UnicodeText::nfc(key), &item);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& x, const Entry& y) { return x.first < y.first; });
    return entries;
  };
  const std::vector<Entry> left = normalized(a);
  const std::vector<Entry> right = normalized(b);
  for (std::size_t start = 0; start < left.size();) {
    const std::string& key = left[start].first;
    std::size_t end = start;
    while (end < left.size() && left[end].first == key) ++end;
    for (std::size_t k = start; k < end; ++k) {
      if (right[k].first != key) return false;
    }
    if (end < right.size() && right[end].first == key) return false;
    std::vector<bool> matched(end - start, false);
    for (std::size_t i = start; i < end; ++i) {
      bool found = false;
      for (std::size_t j = start; j < end && !found; ++j) {
        if (!matched[j - start] && valueEqual(*left[i].second, *right[j].second)) found = matched[j - start] = true;
      }
      if (!found) return false;
    }
    start = end;
  }
  return true;
}

// Texts that differ only in normalization are one member of a set of texts.
inline std::set<std::string> canonicalSet(const std::set<std::string>& texts) {
  std::set<std::string> normalized;
  for (const std::string& text : texts) normalized.insert(UnicodeText::nfc(text));
  return normalized;
}

template <class V>
bool valueEqual(const V& a, const V& b) {
  if constexpr (std::is_same_v<V, std::string>) {
    return UnicodeText::canonicallyEqual(a, b);
  } else if constexpr (IsTextKeyedMap<V>::value) {
    return mapEqual(a, b);
  } else if constexpr (IsValueKeyedMap<V>::value) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
      if (!valueEqual(i->first, j->first) || !valueEqual(i->second, j->second)) return false;
    }
    return true;
  } else if constexpr (IsOptional<V>::value) {
    if (a.has_value() != b.has_value()) return false;
    return !a.has_value() || valueEqual(*a, *b);
  } else if constexpr (IsVector<V>::value) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!valueEqual(a[i], b[i])) return false;
    }
    return true;
  } else if constexpr (IsSet<V>::value) {
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
          return valueEqual(x, y);
        })) {
      return true;
    }
    if constexpr (std::is_same_v<typename V::value_type, std::string>) {
      return canonicalSet(a) == canonicalSet(b);
    } else {
      return false;
    }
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
  } else if constexpr (IsTextKeyedMap<V>::value) {
    // Independent of entry order: a sum of per-entry hashes.
    std::uint64_t sum = 0;
    for (const auto& [key, item] : value) {
      Hasher entry;
      entry.combine(UnicodeText::canonicalHash(key));
      hashValue(entry, item);
      sum += entry.finish();
    }
    hasher.combine(value.size());
    hasher.combine(sum);
  } else if constexpr (IsValueKeyedMap<V>::value) {
    hasher.combine(value.size());
    for (const auto& [key, item] : value) {
      hashValue(hasher, key);
      hashValue(hasher, item);
    }
  } else if constexpr (IsOptional<V>::value) {
    hasher.combine(value.has_value() ? 1 : 0);
    if (value) hashValue(hasher, *value);
  } else if constexpr (IsVector<V>::value) {
    hasher.combine(value.size());
    for (const auto& item : value) hashValue(hasher, item);
  } else if constexpr (IsSet<V>::value) {
    if constexpr (std::is_same_v<typename V::value_type, std::string>) {
      const std::set<std::string> normalized = canonicalSet(value);
      hasher.combine(normalized.size());
      for (const std::string& item : normalized) hashValue(hasher, item);
    } else {
      hasher.combine(value.size());
      for (const auto& item : value) hashValue(hasher, item);
    }
  } else {
    hasher.combine(value.hashValue());
  }
}

// ---- enumerations with payloads ----

// A value coded as an object whose one member names its case, holding that
// case's payload: the index of the case present and its payload. Members of
// other names are not counted; a later duplicate wins, as records read keys.
// None or several cases present is a type mismatch.
template <std::size_t N>
std::pair<std::size_t, JSONValue> singleCase(const JSONValue& element, const std::array<std::string_view, N>& names) {
  std::array<JSONValue, N> payloads;
  std::array<bool, N> found{};
  const bool isObject = element.forEachMember([&](std::string_view key, const JSONValue& member) {
    for (std::size_t i = 0; i < N; ++i) {
      if (key == names[i]) {
        payloads[i] = member;
        found[i] = true;
      }
    }
  });
  if (!isObject) throw DecodingError::typeMismatch("Dictionary", element.describe());
  if (std::count(found.begin(), found.end(), true) != 1) {
    throw DecodingError(DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.");
  }
  const std::size_t chosen = static_cast<std::size_t>(std::find(found.begin(), found.end(), true) - found.begin());
  return {chosen, payloads[chosen]};
}

// ---- the field list ----

template <class E>
struct IsUncoded : std::false_type {};
template <class T, class M>
struct IsUncoded<UncodedMember<T, M>> : std::true_type {};

template <class E>
constexpr auto codedPart(const E& entry) {
  if constexpr (IsUncoded<E>::value) {
    return std::tuple<>{};
  } else {
    return std::tuple<E>{entry};
  }
}

// The fields the rule codes, compares and hashes: the list without its
// uncoded members.
template <class T>
inline constexpr auto codedFields =
    std::apply([](const auto&... entry) { return std::tuple_cat(codedPart(entry)...); }, RecordSchema<T>::entries());

template <class T>
constexpr std::size_t fieldCount = std::tuple_size_v<std::remove_const_t<decltype(codedFields<T>)>>;

template <class T>
constexpr std::size_t listedCount = std::tuple_size_v<decltype(RecordSchema<T>::entries())>;

template <class T>
constexpr bool namesAreDistinct() {
  const auto names = std::apply(
      [](const auto&... entry) { return std::array<std::string_view, sizeof...(entry)>{entry.name...}; },
      RecordSchema<T>::entries());
  for (std::size_t i = 0; i < names.size(); ++i) {
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[i] == names[j]) return false;
    }
  }
  return true;
}

// The number of members of an aggregate: the most initializers its braces
// take. AnyField stands for a value of any member type; it is only ever
// named in unevaluated operands, so it has no definition.
struct AnyField {
  template <class U>
  operator U&() const&&;
};

template <class T, std::size_t... I>
constexpr bool bracesTake(std::index_sequence<I...>) {
  return requires { T{(static_cast<void>(I), AnyField{})...}; };
}

template <class T, std::size_t N = 0>
constexpr std::size_t memberCount() {
  if constexpr (bracesTake<T>(std::make_index_sequence<N + 1>{})) {
    return memberCount<T, N + 1>();
  } else {
    return N;
  }
}

// Fails the build, naming the record and both counts, when the field list of
// a record does not name each of its members.
template <class Record, std::size_t entriesListed, std::size_t membersDeclared>
struct FieldListCheck {
  static_assert(entriesListed == membersDeclared,
                "a record's field list must name every member of the record (KESTREL_FIELD), or leave it out of "
                "coding, equality and hashing with KESTREL_UNCODED; the counts are (listed == declared)");
  static constexpr bool passes = entriesListed == membersDeclared;
};

template <class T>
constexpr bool checkFieldList() {
  static_assert(std::is_aggregate_v<T>,
                "a record is an aggregate (no constructors, no base classes, public members), so that its field "
                "list can be checked against its members");
  return FieldListCheck<T, listedCount<T>, memberCount<T>()>::passes;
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
constexpr auto fieldNames() {
  return std::apply([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
                    codedFields<T>);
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
  constexpr auto field = std::get<I>(codedFields<T>);
  const auto& value = record.*(field.member);
  try {
    if constexpr (IsOptional<std::remove_cvref_t<decltype(value)>>::value) {
      if (!value) {
        if constexpr (field.writesNull) {
          writer.key(field.name);
          writer.null();
        }
        return;
      }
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
void decodeField(T& record, const JSONValue* found) {
  constexpr auto field = std::get<I>(codedFields<T>);
  using Member = std::remove_cvref_t<decltype(record.*(field.member))>;
  using Value = typename decltype(field)::Value;
  auto& target = record.*(field.member);
  if (!found || found->kind() == JSONValue::Kind::null) {
    if constexpr (IsOptional<Member>::value) {
      target = std::nullopt;
      return;
    } else {
      if (field.hasDefault) {
        target = defaultOf(field, record);
        return;
      }
      if (!found) throw DecodingError::keyNotFound(field.name);
      DecodingError error = DecodingError::valueNotFound(typeName<Member>());
      error.prependKey(field.name);
      throw error;
    }
  }
  try {
    if constexpr (field.readsOther) {
      if (!readsKind<Value>(found->kind())) {
        target = field.readOther(*found);
        return;
      }
    }
    if constexpr (field.inParallel) {
      target = decodeItemsInParallel<Value>(*found);
    } else {
      target = decodeValue<Value>(*found);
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
void decodeFields(T& record, const std::array<JSONValue, sizeof...(I)>& values,
                  const std::array<bool, sizeof...(I)>& found, std::index_sequence<I...>) {
  (decodeField<T, I>(record, found[I] ? &values[I] : nullptr), ...);
}

// A field name against a key, byte by byte: both are short, and most keys
// differ from a name in length or first letter.
inline bool sameName(std::string_view name, std::string_view key) noexcept {
  if (name.size() != key.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != key[i]) return false;
  }
  return true;
}

template <class T>
T decodeRecord(const JSONValue& value) {
  constexpr std::size_t count = fieldCount<T>;
  static constexpr auto names = fieldNames<T>();
  // One pass over the members; later duplicates of a key win. The values
  // are left unset until found, and what is found is a few flags: zeroing
  // more costs more than the reading.
  std::array<JSONValue, count> values;
  std::array<bool, count> found{};
  // The search for a key starts after the field the last key named: what
  // this rule writes comes in list order, so a key is mostly found at the
  // first try. Names are distinct, so where it starts changes nothing else.
  std::size_t next = 0;
  const bool isObject = value.forEachMember([&](std::string_view key, const JSONValue& member) {
    for (std::size_t tried = 0; tried < count; ++tried) {
      const std::size_t i = next + tried < count ? next + tried : next + tried - count;
      if (sameName(names[i], key)) {
        values[i] = member;
        found[i] = true;
        next = i + 1 < count ? i + 1 : 0;
        break;
      }
    }
  });
  if (!isObject) throw DecodingError::typeMismatch("Dictionary", value.describe());
  T record{};
  decodeFields(record, values, found, std::make_index_sequence<count>{});
  checkCodable(record, true);
  return record;
}

template <class T, std::size_t... I>
bool recordEqual(const T& a, const T& b, std::index_sequence<I...>) {
  return (valueEqual(a.*(std::get<I>(codedFields<T>).member), b.*(std::get<I>(codedFields<T>).member)) && ...);
}

template <class T, std::size_t... I>
void recordHash(Hasher& hasher, const T& record, std::index_sequence<I...>) {
  (hashValue(hasher, record.*(std::get<I>(codedFields<T>).member)), ...);
}

}  // namespace Coding

// The list, and the checks that it names each member of the record once.
#define KESTREL_DEFINE_RECORD_SCHEMA(T, ...)                                                    \
  template <>                                                                                   \
  struct RecordSchema<T> {                                                                      \
    using Self = T;                                                                             \
    static constexpr auto entries() { return std::make_tuple(__VA_ARGS__); }                    \
  };                                                                                            \
  static_assert(::Kestrel::Coding::checkFieldList<T>(),                                         \
                "the field list of " #T " must name every member of " #T);                      \
  static_assert(::Kestrel::Coding::namesAreDistinct<T>(), "the field list of " #T " names a member twice");

#define KESTREL_DEFINE_RECORD_CODING_ONLY(T)                                                                 \
  void T::encodeJSON(::Kestrel::JSONWriter& writer) const { ::Kestrel::Coding::encodeRecord(writer, *this); } \
  T T::decodeJSON(const ::Kestrel::JSONNode& node) { return ::Kestrel::Coding::decodeRecord<T>(node.element); }

#define KESTREL_DEFINE_RECORD_EQUALITY_ONLY(T)                                                                  \
  bool T::operator==(const T& other) const {                                                                    \
    return ::Kestrel::Coding::recordEqual(*this, other, std::make_index_sequence<::Kestrel::Coding::fieldCount<T>>{}); \
  }                                                                                                             \
  std::size_t T::hashValue() const {                                                                            \
    ::Kestrel::Hasher hasher;                                                                                   \
    ::Kestrel::Coding::recordHash(hasher, *this, std::make_index_sequence<::Kestrel::Coding::fieldCount<T>>{}); \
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

}  // namespace Kestrel
