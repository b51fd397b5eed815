/*
 * Bridges the record-level JSON helpers to the value layer: parsing wraps JSONValue::read so
 * callers see JSONNode, container reads go through Coding's item and member readers, and the
 * factory functions fix each encoder's writer options.
 */
#include "KestrelProtocol/Support/KestrelJSON.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {
namespace Detail {

void parseJSON(std::string_view text, void (*use)(const JSONNode&, void*), void* context, std::size_t readableAfter) {
  // The callback must be a plain function pointer, so `use` and `context` travel together through
  // the one context pointer and the captureless lambda unpacks them.
  struct Call {
    void (*use)(const JSONNode&, void*);
    void* context;
  } call{use, context};
  JSONValue::read(
      text,
      [](const JSONValue& root, void* out) {
        const Call& call = *static_cast<const Call*>(out);
        // `use` must finish with the node before returning, since the values inside point into the
        // document of the parser that JSONValue::read lent out.
        call.use(JSONNode{root}, call.context);
      },
      &call, readableAfter);
}

void decodeItems(const JSONNode& node, void (*each)(const JSONNode&, void*), void* context) {
  Coding::readItems(node.element, "Array", [&](const JSONValue& item) { each(JSONNode{item}, context); });
}

void decodeMembers(const JSONNode& node, void (*each)(std::string_view, const JSONNode&, void*), void* context) {
  Coding::readMembers(node.element, "Dictionary",
                      [&](std::string_view key, const JSONValue& value) { each(key, JSONNode{value}, context); });
}

bool isNull(const JSONNode& node) { return node.element.kind() == JSONValue::Kind::null; }

std::string decodeText(const JSONNode& node) { return Coding::decodeValue<std::string>(node.element); }

}  // namespace Detail

namespace KestrelJSON {

JSONEncoder encoder(bool pretty) { return JSONEncoder(JSONWriterOptions{.pretty = pretty, .escapeSlashes = false}); }

JSONEncoder slashEscapingEncoder() { return JSONEncoder(JSONWriterOptions{.pretty = false, .escapeSlashes = true}); }

JSONDecoder decoder() { return JSONDecoder(); }

std::optional<Date> parseDate(std::string_view text) { return Date::parseISO8601(text); }

}  // namespace KestrelJSON
}  // namespace Kestrel
