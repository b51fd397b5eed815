#pragma once
// The JSON settings of every typed document and message: dates as RFC 3339
// with milliseconds, "/" written plain, pretty output with sorted keys when
// asked, and a nesting cap on everything read.

#include <concepts>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Deeper documents fail to decode instead of exhausting the stack.
inline constexpr std::size_t maxJSONDepth = 512;

namespace Detail {
// Parses `text` with this thread's parser and hands the root to `use`.
// Throws DecodingError for text that is not JSON, not UTF-8, or too deep.
// `readableAfter`: bytes past the end that may be read (JSONValue::read).
void parseJSON(std::string_view text, void (*use)(const JSONNode& root, void* context), void* context,
               std::size_t readableAfter = 0);

// The containers of a document's root, read by the records' own rules: each
// item or member goes to `each`, whose failure gets its index or key
// prepended; a value of another kind fails as a mismatch.
void decodeItems(const JSONNode& node, void (*each)(const JSONNode& item, void* context), void* context);
void decodeMembers(const JSONNode& node, void (*each)(std::string_view key, const JSONNode& value, void* context),
                   void* context);
bool isNull(const JSONNode& node);
std::string decodeText(const JSONNode& node);
}  // namespace Detail

// What a document's root may be decoded as: a record, a text, and vectors,
// maps from text and optionals (null reads as absent) of those.
template <class T>
struct RootDecoding;

template <class T>
concept RootDecodable = requires(const JSONNode& node) {
  { RootDecoding<T>::read(node) } -> std::same_as<T>;
};

template <Codable T>
struct RootDecoding<T> {
  static T read(const JSONNode& node) { return T::decodeJSON(node); }
};

template <>
struct RootDecoding<std::string> {
  static std::string read(const JSONNode& node) { return Detail::decodeText(node); }
};

template <RootDecodable T>
struct RootDecoding<std::vector<T>> {
  static std::vector<T> read(const JSONNode& node) {
    std::vector<T> items;
    Detail::decodeItems(
        node, [](const JSONNode& item, void* out) { static_cast<std::vector<T>*>(out)->push_back(RootDecoding<T>::read(item)); },
        &items);
    return items;
  }
};

template <RootDecodable T>
struct RootDecoding<std::map<std::string, T>> {
  static std::map<std::string, T> read(const JSONNode& node) {
    std::map<std::string, T> members;
    Detail::decodeMembers(
        node,
        [](std::string_view key, const JSONNode& value, void* out) {
          static_cast<std::map<std::string, T>*>(out)->insert_or_assign(std::string(key), RootDecoding<T>::read(value));
        },
        &members);
    return members;
  }
};

template <RootDecodable T>
struct RootDecoding<std::optional<T>> {
  static std::optional<T> read(const JSONNode& node) {
    if (Detail::isNull(node)) return std::nullopt;
    return RootDecoding<T>::read(node);
  }
};

class JSONEncoder {
 public:
  explicit JSONEncoder(JSONWriterOptions options = {}) : options_(options) {}
  const JSONWriterOptions& options() const noexcept { return options_; }

  // Throws EncodingError when a number has no JSON form.
  template <Codable T>
  std::string encode(const T& value) const {
    JSONWriter writer(options_);
    value.encodeJSON(writer);
    return writer.take();
  }

  template <Codable T>
  std::string encode(const std::vector<T>& values) const {
    JSONWriter writer(options_);
    writer.beginArray();
    for (const T& value : values) value.encodeJSON(writer);
    writer.endArray();
    return writer.take();
  }

 private:
  JSONWriterOptions options_;
};

class JSONDecoder {
 public:
  // Throws DecodingError; nothing partial is ever returned.
  template <RootDecodable T>
  T decode(std::string_view text) const {
    return decodeFrom<T>(text, 0);
  }
  // A string's spare capacity spares the parser a copy of it.
  template <RootDecodable T, std::same_as<std::string> S>
  T decode(const S& text) const {
    return decodeFrom<T>(text, text.capacity() - text.size());
  }

 private:
  template <RootDecodable T>
  T decodeFrom(std::string_view text, std::size_t readableAfter) const {
    std::optional<T> result;
    Detail::parseJSON(
        text,
        [](const JSONNode& root, void* out) { static_cast<std::optional<T>*>(out)->emplace(RootDecoding<T>::read(root)); },
        &result, readableAfter);
    return std::move(*result);
  }
};

namespace KestrelJSON {

JSONEncoder encoder(bool pretty);
// Compact, with "/" written as "\/": the form of the store's small index
// files and the network archive.
JSONEncoder slashEscapingEncoder();
JSONDecoder decoder();
// With or without fractional seconds, Z or a numeric offset; absent otherwise.
std::optional<Date> parseDate(std::string_view text);

}  // namespace KestrelJSON
}  // namespace Kestrel
