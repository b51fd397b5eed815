#pragma once
// Value records. A record is an aggregate that declares its members and puts
// KESTREL_RECORD in its body; its source file lists every member once with
// KESTREL_DEFINE_RECORD (Internal/RecordCoding.hpp, where the build checks
// that the list is whole), and equality, hashing, JSON encoding and decoding
// all come from that list.

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Kestrel {

class JSONWriter;
struct JSONNode;

// A map from text to text; its JSON form is an object of strings.
using TextMap = std::map<std::string, std::string>;

template <class T>
struct RecordSchema;

// JSON coding alone, for records whose equality is not field by field.
#define KESTREL_CODED(T)                                \
  static constexpr std::string_view recordName = #T;    \
  void encodeJSON(::Kestrel::JSONWriter& writer) const; \
  static T decodeJSON(const ::Kestrel::JSONNode& node);

#define KESTREL_RECORD(T)                                                   \
  KESTREL_CODED(T)                                                          \
  /* Field by field; texts by canonical equivalence, NaN equals nothing. */ \
  bool operator==(const T& other) const;                                    \
  std::size_t hashValue() const;

template <class T>
concept Codable = requires(const T& value, JSONWriter& writer) {
  value.encodeJSON(writer);
  T::recordName;
};

template <class T>
concept Record = Codable<T> && requires(const T& value) {
  { value.hashValue() } -> std::same_as<std::size_t>;
};

}  // namespace Kestrel

template <Kestrel::Record T>
struct std::hash<T> {
  std::size_t operator()(const T& value) const { return value.hashValue(); }
};
