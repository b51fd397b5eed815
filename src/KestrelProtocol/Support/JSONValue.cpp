// The one place that sees the JSON parser: a document is parsed into
// simdjson's tape, and a JSONValue is simdjson's handle on one value of it.

#include "KestrelProtocol/Internal/JSONValue.hpp"

#include <simdjson.h>

#include <cstring>
#include <new>
#include <string>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel {

// Holds simdjson elements and iterators as raw bytes inside JSONValue's payload and Cursor's
// position, copying them in and out with memcpy.
struct JSONValueAccess {
  using Element = simdjson::dom::element;
  // The memcpy round trips below are valid only because an element fits the handle bytes and is
  // trivially copyable.
  static_assert(sizeof(Element) == sizeof(JSONValue::Payload::handle) &&
                alignof(Element) <= alignof(JSONValue::Payload) && std::is_trivially_copyable_v<Element>);

  // A cursor holds the parser's iterator.
  static bool started(const JSONValue::Cursor& cursor) noexcept { return cursor.started_; }
  template <class Iterator>
  static Iterator position(const JSONValue::Cursor& cursor) noexcept {
    // The same check runs for each iterator type, so array and object iterators must each fit the
    // cursor's buffer.
    static_assert(sizeof(Iterator) <= sizeof(cursor.position_) && std::is_trivially_copyable_v<Iterator>);
    Iterator at;
    std::memcpy(static_cast<void*>(&at), cursor.position_, sizeof at);
    return at;
  }
  template <class Iterator>
  static void keep(JSONValue::Cursor& cursor, const Iterator& at) noexcept {
    std::memcpy(cursor.position_, static_cast<const void*>(&at), sizeof at);
    cursor.started_ = true;
  }

  // Containers only: scalars keep their value, not the handle.
  static Element element(const JSONValue& value) noexcept {
    Element element;
    std::memcpy(static_cast<void*>(&element), value.payload_.handle, sizeof element);
    return element;
  }

  // Fills `value` in place: a value copied out of a call stalls on reading
  // back what was just written.
  [[gnu::always_inline]] static inline void fill(JSONValue& value, const Element& element) noexcept;
};

namespace {

using Access = JSONValueAccess;

// One parser per thread, starting with room for 4096 bytes and the depth cap; `busy` marks that a
// document parsed by it is still in use.
struct ThreadParser {
  simdjson::dom::parser parser;
  bool busy = false;
  ThreadParser() {
    if (parser.allocate(4096, maxJSONDepth) != simdjson::SUCCESS) throw std::bad_alloc();
  }
};

// Maps simdjson's type tag one to one onto JSONValue kinds; signed and unsigned integers stay
// apart.
JSONValue::Kind kindOf(const simdjson::dom::element& element) noexcept {
  using simdjson::dom::element_type;
  switch (element.type()) {
    case element_type::NULL_VALUE: return JSONValue::Kind::null;
    case element_type::BOOL: return JSONValue::Kind::boolean;
    case element_type::INT64: return JSONValue::Kind::integer;
    case element_type::UINT64: return JSONValue::Kind::largeInteger;
    case element_type::DOUBLE: return JSONValue::Kind::number;
    case element_type::STRING: return JSONValue::Kind::string;
    case element_type::ARRAY: return JSONValue::Kind::array;
    case element_type::OBJECT: return JSONValue::Kind::object;
  }
  // Reached only if element.type() returns a value none of the cases name.
  return JSONValue::Kind::null;
}

}  // namespace

inline void JSONValueAccess::fill(JSONValue& value, const Element& element) noexcept {
  value.kind_ = kindOf(element);
  // Reset for every kind and set only for containers, so scalars report a count of zero.
  value.count_ = 0;
  switch (value.kind_) {
    case JSONValue::Kind::null: break;
    case JSONValue::Kind::boolean: value.payload_.boolean = element.get_bool().value_unsafe(); break;
    case JSONValue::Kind::integer: value.payload_.integer = element.get_int64().value_unsafe(); break;
    case JSONValue::Kind::largeInteger: value.payload_.largeInteger = element.get_uint64().value_unsafe(); break;
    case JSONValue::Kind::number: value.payload_.number = element.get_double().value_unsafe(); break;
    case JSONValue::Kind::string: {
      // The text keeps a pointer and size into the parser's string storage, not a copy, so it
      // lasts only as long as the parsed document.
      const std::string_view text = element.get_string().value_unsafe();
      value.payload_.text = {text.data(), text.size()};
      break;
    }
    case JSONValue::Kind::array:
      std::memcpy(value.payload_.handle, static_cast<const void*>(&element), sizeof element);
      // Containers keep the element handle and their size, read once here and narrowed to 32 bits.
      value.count_ = static_cast<std::uint32_t>(element.get_array().value_unsafe().size());
      break;
    case JSONValue::Kind::object:
      std::memcpy(value.payload_.handle, static_cast<const void*>(&element), sizeof element);
      value.count_ = static_cast<std::uint32_t>(element.get_object().value_unsafe().size());
      break;
  }
}

void JSONValue::read(std::string_view text, void (*use)(const JSONValue&, void*), void* context,
                     std::size_t readableAfter) {
  thread_local ThreadParser threadParser;
  // A decoder that decodes another document while reading one gets its own
  // parser, so the outer document stays intact.
  std::optional<ThreadParser> nested;
  // A nested parser is built for this call alone and destroyed when read returns.
  ThreadParser& owner = threadParser.busy ? nested.emplace() : threadParser;
  simdjson::dom::element root;
  // simdjson may read up to SIMDJSON_PADDING bytes past the end; with fewer readable bytes the
  // parser copies the text into its own padded buffer, otherwise it reads the text in place.
  const bool copy = readableAfter < simdjson::SIMDJSON_PADDING;
  const auto error = owner.parser.parse(text.data(), text.size(), copy).get(root);
  // Depth, UTF-8 and number-range errors get their own wording; every other failure uses the
  // general one, and each message ends with simdjson's own text.
  if (error != simdjson::SUCCESS) {
    std::string description = "The given data was not valid JSON.";
    if (error == simdjson::DEPTH_ERROR) {
      description = "The given data nests deeper than " + std::to_string(maxJSONDepth) + " levels.";
    } else if (error == simdjson::UTF8_ERROR) {
      description = "The given data is not valid UTF-8.";
    } else if (error == simdjson::NUMBER_OUT_OF_RANGE) {
      description = "The given data holds a number that does not fit in 64 bits.";
    }
    throw DecodingError::dataCorrupted(description + " (" + simdjson::error_message(error) + ")");
  }
  // Set only after a successful parse; Release clears it on every exit from here, a throwing `use`
  // included, so a later read on this thread gets the thread parser again.
  owner.busy = true;
  struct Release {
    ThreadParser& p;
    ~Release() { p.busy = false; }
  } release{owner};
  // The root lives on this frame and points into the parser's document, so `use` must be done with
  // it, and with any text or container it reaches, before returning.
  JSONValue value{};
  Access::fill(value, root);
  use(value, context);
}

namespace {

// Reads from where the cursor stands into `out`, one `put` per slot.
template <class Container, class Slot, class Put>
std::size_t readBatch(const Container& container, JSONValue::Cursor& cursor, std::span<Slot> out, Put put) {
  // A fresh cursor starts at begin and later calls resume where the last stopped; with 5 items and
  // two slots, calls return 2, 2, 1 and then 0.
  auto at = Access::started(cursor) ? Access::position<typename Container::iterator>(cursor) : container.begin();
  const auto end = container.end();
  std::size_t read = 0;
  for (; read < out.size() && at != end; ++at, ++read) put(out[read], at);
  // The position is stored even at the end, so further calls on this cursor return 0.
  Access::keep(cursor, at);
  return read;
}

}  // namespace

std::size_t JSONValue::readItems(Cursor& cursor, std::span<JSONValue> out) const noexcept {
  // A value of another kind reads nothing and leaves the cursor untouched.
  if (kind_ != Kind::array) return 0;
  return readBatch(Access::element(*this).get_array().value_unsafe(), cursor, out,
                   [](JSONValue& slot, const simdjson::dom::array::iterator& at) { Access::fill(slot, *at); });
}

std::size_t JSONValue::readMembers(Cursor& cursor, std::span<Member> out) const noexcept {
  if (kind_ != Kind::object) return 0;
  return readBatch(Access::element(*this).get_object().value_unsafe(), cursor, out,
                   [](Member& slot, const simdjson::dom::object::iterator& at) {
                     // The key's pointer and size refer to the parser's document, not a copy.
                     const std::string_view key = at.key();
                     slot.keyData = key.data();
                     slot.keySize = key.size();
                     Access::fill(slot.value, at.value());
                   });
}

// Names a kind for error messages; the three numeric kinds share one wording, and the trailing
// return covers values outside the enumerators.
const char* JSONValue::describe(Kind kind) noexcept {
  switch (kind) {
    case Kind::array: return "an array";
    case Kind::object: return "a dictionary";
    case Kind::string: return "a string";
    case Kind::boolean: return "a boolean";
    case Kind::null: return "null";
    case Kind::integer:
    case Kind::largeInteger:
    case Kind::number: return "a number";
  }
  return "a number";
}

}  // namespace Kestrel
