#include "KestrelProtocol/Support/KestrelJSON.hpp"

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Internal/JSONNode.hpp"

namespace kestrel {
namespace detail {
namespace {

struct ThreadParser {
  simdjson::dom::parser parser;
  bool busy = false;
  ThreadParser() {
    if (parser.allocate(4096, maxJSONDepth) != simdjson::SUCCESS) throw std::bad_alloc();
  }
};

}  // namespace

void parseJSON(std::string_view text, void (*use)(const JSONNode&, void*), void* context) {
  thread_local ThreadParser threadParser;
  // A decoder that decodes another document while reading one gets its own
  // parser, so the outer document stays intact.
  std::optional<ThreadParser> nested;
  ThreadParser& owner = threadParser.busy ? nested.emplace() : threadParser;
  simdjson::dom::element root;
  const auto error = owner.parser.parse(text.data(), text.size(), true).get(root);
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
  owner.busy = true;
  struct Release {
    ThreadParser& p;
    ~Release() { p.busy = false; }
  } release{owner};
  use(JSONNode{root}, context);
}

}  // namespace detail

namespace KestrelJSON {

JSONEncoder encoder(bool pretty) { return JSONEncoder(JSONWriterOptions{.pretty = pretty, .escapeSlashes = false}); }

JSONEncoder slashEscapingEncoder() { return JSONEncoder(JSONWriterOptions{.pretty = false, .escapeSlashes = true}); }

JSONDecoder decoder() { return JSONDecoder(); }

std::optional<Date> parseDate(std::string_view text) { return Date::parseISO8601(text); }

}  // namespace KestrelJSON
}  // namespace kestrel
