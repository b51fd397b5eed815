#include "KestrelCore/TicketStore/FrameIndex.hpp"

#include <optional>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel {
namespace {

// One entry as stored. Every member is read leniently: an entry that lacks
// one, or holds one of another type, is skipped, not the index.
struct FrameIndexRecord {
  std::optional<std::int64_t> index;
  std::optional<std::int64_t> t;
  std::optional<std::string> file;

  KESTREL_CODED(FrameIndexRecord)
};

bool isJSONSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmedJSON(std::string_view text) {
  while (!text.empty() && isJSONSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isJSONSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The texts of the items of the one top-level array that `text` holds, cut
// at the commas between them, or none when the text is not one array. Only
// strings and nesting are followed here; each item is then read on its own,
// so one that the parser refuses (a number out of range, say) costs only
// itself. No recursion: nesting is a count.
std::optional<std::vector<std::string_view>> arrayItemTexts(std::string_view text) {
  text = trimmedJSON(text);
  if (text.size() < 2 || text.front() != '[') return std::nullopt;
  std::vector<std::string_view> items;
  std::size_t depth = 1;
  std::size_t itemStart = 1;
  bool inString = false;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character, whatever it is
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if (c == ']' || c == '}') {
      if (--depth > 0) continue;
      // The top-level array ends here, and so must the text.
      if (c != ']' || i + 1 != text.size()) return std::nullopt;
      const std::string_view last = trimmedJSON(text.substr(itemStart, i - itemStart));
      if (last.empty()) return items.empty() ? std::make_optional(items) : std::nullopt;  // "[]", or "[1,]"
      items.push_back(last);
      return items;
    } else if (c == ',' && depth == 1) {
      const std::string_view item = trimmedJSON(text.substr(itemStart, i - itemStart));
      if (item.empty()) return std::nullopt;
      items.push_back(item);
      itemStart = i + 1;
    }
  }
  return std::nullopt;  // the array never closed
}

}  // namespace

KESTREL_DEFINE_RECORD_CODING(FrameIndexRecord, KESTREL_FIELD(index).lenient(), KESTREL_FIELD(t).lenient(),
                             KESTREL_FIELD(file).lenient())

namespace FrameIndex {

std::string encode(const std::vector<Entry>& entries) {
  std::vector<FrameIndexRecord> records;
  records.reserve(entries.size());
  for (const Entry& entry : entries) records.push_back(FrameIndexRecord{entry.index, entry.t, entry.file});
  return JSONEncoder(JSONWriterOptions{.pretty = true, .escapeSlashes = true}).encode(records);
}

std::vector<Entry> decode(std::string_view text) {
  std::vector<Entry> entries;
  const std::optional<std::vector<std::string_view>> items = arrayItemTexts(text);
  if (!items) return entries;
  for (std::string_view item : *items) {
    if (item.front() != '{') return {};  // an array, but not of objects
  }
  for (std::string_view item : *items) {
    FrameIndexRecord record;
    try {
      record = KestrelJSON::decoder().decode<FrameIndexRecord>(item);
    } catch (const std::exception&) {
      continue;
    }
    if (!record.index || !record.t || !record.file) continue;
    // A crafted index must not point a reader outside the frames folder.
    if (!TicketStore::isPlainFileName(*record.file)) continue;
    entries.push_back(Entry{*record.index, *record.t, std::move(*record.file)});
  }
  return entries;
}

}  // namespace FrameIndex
}  // namespace Kestrel
