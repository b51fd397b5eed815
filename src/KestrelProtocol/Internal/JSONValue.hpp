#pragma once
// One value of a parsed JSON document, as the typed decoders read it. It is a
// view into the document and lives only while the document is being decoded.
// The reader is implemented in one source file of Support, the only place
// that sees the parser: records and their users never pay for its header.
//
// A scalar is read when its value is reached, so its kind and value are
// inline; the items and members of containers are read in batches, so a
// decode costs about one out-of-line call per container and none per scalar.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>

namespace Kestrel {

class JSONValue {
 public:
  enum class Kind : std::uint8_t {
    null,
    boolean,
    integer,       // written without fraction or exponent, within Int64
    largeInteger,  // written without fraction or exponent, above Int64, within UInt64
    number,        // any other number
    string,
    array,
    object,
  };

  // Parses `text` with this thread's parser and hands the root to `use`; a
  // parse started inside `use` gets a parser of its own. Throws
  // DecodingError for text that is not JSON, not UTF-8, or nested deeper than
  // maxJSONDepth. With `readableAfter` of 64 bytes or more (the spare
  // capacity of a string, say) the text is parsed where it stands; otherwise
  // the parser reads a copy with room after its end.
  static void read(std::string_view text, void (*use)(const JSONValue& root, void* context), void* context,
                   std::size_t readableAfter = 0);

  Kind kind() const noexcept { return kind_; }

  // The value of a scalar of the matching kind; false, 0 or empty for any
  // other kind. Text points into the document.
  bool boolean() const noexcept { return kind_ == Kind::boolean && payload_.boolean; }
  std::int64_t integer() const noexcept { return kind_ == Kind::integer ? payload_.integer : 0; }
  std::uint64_t largeInteger() const noexcept { return kind_ == Kind::largeInteger ? payload_.largeInteger : 0; }
  double number() const noexcept { return kind_ == Kind::number ? payload_.number : 0; }
  std::string_view text() const noexcept {
    return kind_ == Kind::string ? std::string_view(payload_.text.data, payload_.text.size) : std::string_view();
  }

  // Items of an array or members of an object, exact up to 16,777,215 (a
  // count for reserving space); 0 for anything else.
  std::size_t sizeHint() const noexcept { return kind_ == Kind::array || kind_ == Kind::object ? count_ : 0; }

  struct Member;
  // Where a reading of items or members stands; starts at the first.
  class Cursor {
    friend struct JSONValueAccess;
    alignas(8) unsigned char position_[16] = {};
    bool started_ = false;
  };

  // The next items of an array, or members of an object, in document order:
  // as many as fit in `out` from where `cursor` stands. Returns how many were
  // read; 0 once none are left, and for a value of another kind.
  std::size_t readItems(Cursor& cursor, std::span<JSONValue> out) const noexcept;
  std::size_t readMembers(Cursor& cursor, std::span<Member> out) const noexcept;

  // Visit every item (with its index) or member (with its key) in order;
  // false, without a visit, for a value of another kind. They read in
  // batches, so the visit itself stays inline.
  template <class Visit>
  bool forEachItem(Visit&& visit) const;
  template <class Visit>
  bool forEachMember(Visit&& visit) const;

  // How decoding errors name a value of this kind: "a string", "null"...
  static const char* describe(Kind kind) noexcept;
  const char* describe() const noexcept { return describe(kind_); }

 private:
  friend struct JSONValueAccess;
  union Payload {
    struct {
      const char* data;
      std::size_t size;
    } text;
    std::int64_t integer;
    std::uint64_t largeInteger;
    double number;
    bool boolean;
    // Arrays and objects: the parser's own handle on the value, kept opaque.
    alignas(8) unsigned char handle[16];
  };
  static_assert(std::is_trivially_default_constructible_v<Payload>);
  // Left unset by default, so batches cost nothing to set up; `JSONValue{}`
  // is null.
  Payload payload_;
  Kind kind_;
  std::uint32_t count_;  // arrays and objects: sizeHint()
};

struct JSONValue::Member {
  JSONValue value;
  // The key, pointing into the document; unset by default like the value.
  const char* keyData;
  std::size_t keySize;

  std::string_view key() const noexcept { return {keyData, keySize}; }
};

// Small enough to keep deep documents' stacks shallow, large enough that
// most objects are read in one call.
inline constexpr std::size_t jsonReadBatch = 16;

template <class Visit>
bool JSONValue::forEachItem(Visit&& visit) const {
  if (kind_ != Kind::array) return false;
  if (count_ == 0) return true;
  Cursor cursor;
  JSONValue batch[jsonReadBatch];
  std::size_t index = 0;
  while (const std::size_t read = readItems(cursor, batch)) {
    for (std::size_t i = 0; i < read; ++i) visit(index++, batch[i]);
  }
  return true;
}

template <class Visit>
bool JSONValue::forEachMember(Visit&& visit) const {
  if (kind_ != Kind::object) return false;
  if (count_ == 0) return true;
  Cursor cursor;
  Member batch[jsonReadBatch];
  while (const std::size_t read = readMembers(cursor, batch)) {
    for (std::size_t i = 0; i < read; ++i) visit(batch[i].key(), batch[i].value);
  }
  return true;
}

}  // namespace Kestrel
