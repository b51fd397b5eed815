#pragma once
// The JSON settings of every typed document and message: dates as RFC 3339
// with milliseconds, "/" written plain, pretty output with sorted keys when
// asked, and a nesting cap on everything read.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/JSONWriter.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace kestrel {

// Deeper documents fail to decode instead of exhausting the stack.
inline constexpr std::size_t maxJSONDepth = 512;

namespace detail {
// Parses `text` with this thread's parser and hands the root to `use`.
// Throws DecodingError for text that is not JSON, not UTF-8, or too deep.
void parseJSON(std::string_view text, void (*use)(const JSONNode& root, void* context), void* context);
}  // namespace detail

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
  template <Codable T>
  T decode(std::string_view text) const {
    std::optional<T> result;
    detail::parseJSON(
        text, [](const JSONNode& root, void* out) { static_cast<std::optional<T>*>(out)->emplace(T::decodeJSON(root)); },
        &result);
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
}  // namespace kestrel
