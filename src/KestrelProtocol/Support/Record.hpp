#pragma once
// Value records. A record declares its members and puts KESTREL_RECORD in its
// body; its source file lists the fields once with KESTREL_DEFINE_RECORD
// (RecordCoding.hpp), and equality, hashing, JSON encoding and decoding all
// come from that list.

#include <concepts>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace kestrel {

class JSONWriter;
struct JSONNode;

// A map from text to text; its JSON form is an object of strings.
using TextMap = std::map<std::string, std::string>;

template <class T>
struct RecordSchema;

#define KESTREL_RECORD(T)                                                   \
  static constexpr std::string_view recordName = #T;                        \
  /* Field by field; texts by canonical equivalence, NaN equals nothing. */ \
  bool operator==(const T& other) const;                                    \
  std::size_t hashValue() const;                                            \
  void encodeJSON(::kestrel::JSONWriter& writer) const;                     \
  static T decodeJSON(const ::kestrel::JSONNode& node);

template <class T>
concept Record = requires(const T& value, JSONWriter& writer) {
  { value.hashValue() } -> std::same_as<std::size_t>;
  value.encodeJSON(writer);
  T::recordName;
};

}  // namespace kestrel

template <kestrel::Record T>
struct std::hash<T> {
  std::size_t operator()(const T& value) const { return value.hashValue(); }
};
