// The editing half of PBXProjectFile: byte edits planned on the parsed text.

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"

namespace Kestrel {
namespace {

// The bytes allowed in an unquoted string; `quoted` leaves text bare only when every byte is one
// of these.
bool isBareByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '$' || c == '.' ||
         c == '/' || c == ':' || c == '_';
}

std::size_t pbxOffset(std::int64_t offset) { return static_cast<std::size_t>(offset); }

std::size_t skipBlanks(std::string_view bytes, std::size_t at) {
  while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  return at;
}

// Element spans can include their separating comma; stripping commas at both ends lets
// `insertElement` reuse the bare element text.
std::string_view trimmedCommas(std::string_view text) {
  while (!text.empty() && text.front() == ',') text.remove_prefix(1);
  while (!text.empty() && text.back() == ',') text.remove_suffix(1);
  return text;
}

}  // namespace

void PBXProjectFile::replace(const PBXNode& node, std::string text, TextEdits& edits) const {
  edits.add(pbxOffset(node.start), pbxOffset(node.end), std::move(text));
}

std::pair<std::size_t, std::size_t> PBXProjectFile::lineRange(std::size_t start, std::size_t end) const {
  const std::string_view b = bytes();
  const std::size_t line = lineStart(b, start);
  if (!isBlankRange(b, line, start)) return {start, end};
  std::size_t at = skipBlanks(b, end);
  if (b.substr(at).starts_with("/*")) {
    const std::size_t close = b.find("*/", at + 2);
    at = close == std::string_view::npos ? b.size() : skipBlanks(b, close + 2);
    // An unclosed comment, or one followed only by blanks, runs the range to the end of the text.
    if (at >= b.size()) return {line, b.size()};
  }
  if (at < b.size() && b[at] == '\r') ++at;
  if (at >= b.size()) return {line, at};
  if (b[at] == '\n') return {line, at + 1};
  return {start, end};
}

void PBXProjectFile::removeLines(std::size_t start, std::size_t end, TextEdits& edits) const {
  const auto [from, to] = lineRange(start, end);
  edits.add(from, to, {});
}

// An empty dictionary, or a node that is not one, gets its own line's indentation plus one tab.
std::string PBXProjectFile::entryIndent(const PBXNode& dict) const {
  if (dict.kind == PBXNode::Kind::dict && !dict.entries.empty()) {
    return indentationAt(bytes(), pbxOffset(dict.entries.front().keyStart));
  }
  return indentationAt(bytes(), pbxOffset(dict.start)) + '\t';
}

void PBXProjectFile::addEntry(const PBXNode& dict, std::string_view key, std::string_view value,
                              TextEdits& edits) const {
  const std::string_view b = bytes();
  const std::string line = entryIndent(dict) + quoted(key) + " = " + std::string(value) + ";\n";
  for (const PBXEntry& entry : dict.entries) {
    // The new entry goes before the first key that sorts after it, with `isa` skipped, so entries
    // stay in byte order; the key also tags the edit.
    if (entry.key == "isa" || !(entry.key > key)) continue;
    const std::size_t keyStart = pbxOffset(entry.keyStart);
    const std::size_t at = lineStart(b, keyStart);
    if (isBlankRange(b, at, keyStart)) {
      edits.add(at, at, line, std::string(key));
      return;
    }
    // When that entry shares its line with other text, no line can be inserted before it, so the
    // entry goes at the closing brace instead.
    break;
  }
  const std::size_t brace = pbxOffset(dict.end) - 1;
  const std::size_t at = lineStart(b, brace);
  if (isBlankRange(b, at, brace)) {
    edits.add(at, at, line, std::string(key));
  } else {
    // A brace with text before it on its line takes the entry inline, as " key = value; ", without
    // indentation or a newline.
    edits.add(brace, brace, " " + quoted(key) + " = " + std::string(value) + "; ", std::string(key));
  }
}

void PBXProjectFile::insertElement(const PBXNode& array, std::string_view element, std::string_view indent,
                                   TextEdits& edits) const {
  const std::string_view b = bytes();
  const std::size_t close = pbxOffset(array.end) - 1;
  const std::size_t at = lineStart(b, close);
  // Only a closing paren alone on its own line, below the opening one, takes the new element as
  // one more line; a one-line "( A, B )" falls through to the rebuild.
  if (pbxOffset(array.start) < at && isBlankRange(b, at, close)) {
    edits.add(at, at, std::string(indent) + '\t' + std::string(element) + ",\n");
    return;
  }
  // Rebuilds the whole array in multi-line form: each element's text from its value start to its
  // end with commas trimmed, and the new element last.
  std::vector<std::string> items;
  items.reserve(array.elements.size() + 1);
  for (const PBXElement& e : array.elements) {
    const std::size_t from = pbxOffset(e.value->start);
    items.emplace_back(trimmedCommas(b.substr(from, pbxOffset(e.end) - from)));
  }
  items.emplace_back(element);
  replace(array, arrayText(items, indent), edits);
}

std::vector<PBXProjectFile::Section> PBXProjectFile::sectionEnds() const {
  const std::string_view b = bytes();
  std::vector<Section> sections;
  std::map<std::string, std::size_t, std::less<>> begins;
  const PBXNode& objects = *objectsEntry_.value;
  std::size_t at = pbxOffset(objects.start);
  const std::size_t stop = pbxOffset(objects.end);
  const auto nameAfter = [&](std::size_t from) {
    const std::size_t space = b.find(' ', from);
    return std::string(b.substr(from, (space == std::string_view::npos ? b.size() : space) - from));
  };
  while (at < stop) {
    // Only quotes and comments matter; everything else is stepped over in
    // one tight loop.
    while (at < stop && b[at] != '"' && b[at] != '/') ++at;
    if (at >= stop) break;
    if (b[at] == '"') {
      ++at;
      while (at < b.size() && b[at] != '"') at += b[at] == '\\' ? 2 : 1;
      ++at;
    } else if (b.substr(at).starts_with("/*")) {
      if (b.substr(at).starts_with("/* Begin ")) {
        begins.insert_or_assign(nameAfter(at + 9), lineStart(b, at));
      } else if (b.substr(at).starts_with("/* End ")) {
        const std::string name = nameAfter(at + 7);
        if (const auto begin = begins.find(name); begin != begins.end()) {
          const std::size_t lineFeed = b.find('\n', at);
          sections.push_back({name, begin->second, lineStart(b, at),
                              lineFeed == std::string_view::npos ? b.size() : lineFeed + 1});
        }
      }
      const std::size_t close = b.find("*/", at + 2);
      at = close == std::string_view::npos ? b.size() : close + 2;
    } else {
      ++at;
    }
  }
  return sections;
}

void PBXProjectFile::addObjects(const std::map<std::string, std::vector<std::string>, std::less<>>& objects,
                                TextEdits& edits) const {
  const std::string_view b = bytes();
  std::vector<Section> sections = sectionEnds();
  // Sorting by begin line makes `later` the first section, in file order, whose name sorts after
  // the isa.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Section& x, const Section& y) { return x.beginLine < y.beginLine; });
  // The map walks the isas in byte order; insertions at one place keep the
  // order they were made in, so new sections there come out in isa order.
  for (const auto& group : objects) {
    const std::string& isa = group.first;
    std::string body;
    for (const std::string& text : group.second) body += text;
    const auto own = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name == isa; });
    if (own != sections.end()) {
      // Bodies for an existing section go right before its End line, after its current objects.
      edits.add(own->endLineStart, own->endLineStart, std::move(body));
      continue;
    }
    const std::string section = "/* Begin " + isa + " section */\n" + body + "/* End " + isa + " section */\n";
    const auto later = std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.name > isa; });
    if (later != sections.end()) {
      // A new section goes before the first later-named section, followed by a blank line.
      edits.add(later->beginLine, later->beginLine, section + "\n");
      continue;
    }
    const std::size_t brace = pbxOffset(objectsEntry_.value->end) - 1;
    const std::size_t line = lineStart(b, brace);
    if (isBlankRange(b, line, brace)) {
      edits.add(line, line, "\n" + section);
    } else {
      // When the closing brace shares its line with other text, only the body is added there,
      // without Begin and End markers.
      edits.add(brace, brace, "\n" + body);
    }
  }
}

// Elements {"A", "B"} with indent "\t" give "(\n\t\tA,\n\t\tB,\n\t)", each element one tab deeper
// than the closing paren.
std::string PBXProjectFile::arrayText(const std::vector<std::string>& elements, std::string_view indent) {
  std::string text = "(\n";
  for (const std::string& element : elements) {
    text.append(indent).append("\t").append(element).append(",\n");
  }
  return text.append(indent).append(")");
}

std::string PBXProjectFile::quoted(std::string_view text) {
  if (text.empty()) return "\"\"";
  // "//" forces quotes even when all bytes are bare, since unquoted it would start a comment.
  bool bare = text.find("//") == std::string_view::npos;
  for (char c : text) bare = bare && isBareByte(c);
  if (bare) return std::string(text);
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      // Only tab, newline, double quote and backslash are escaped; every other byte is copied as
      // it is, so "a b" becomes "\"a b\"".
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c;
    }
  }
  return out + '"';
}

// The same seed and taken set always give the same ID. The seed is hashed first, then "seed#1",
// "seed#2" and so on, until a result is not yet taken. Each ID is 24 uppercase hex digits: 16 from
// `h1` and 8 from the top 32 bits of `h2`.
std::string PBXProjectFile::newID(std::string_view seed, const std::set<std::string, std::less<>>& taken) {
  for (std::uint64_t i = 0;; ++i) {
    const std::string candidate = i == 0 ? std::string(seed) : std::string(seed) + "#" + std::to_string(i);
    std::uint64_t h1 = 0xcbf29ce484222325ULL;
    std::uint64_t h2 = 0x84222325cbf29ce4ULL;
    for (unsigned char byte : candidate) {
      h1 = (h1 ^ byte) * 0x100000001b3ULL;
      h2 = (h2 + byte) * 0x9e3779b97f4a7c15ULL;
    }
    // Room for the 24 digits and the terminating null that `snprintf` writes.
    char id[25];
    std::snprintf(id, sizeof id, "%016" PRIX64 "%08" PRIX64, h1, h2 >> 32);
    if (!taken.contains(std::string_view(id, 24))) return std::string(id, 24);
  }
}

}  // namespace Kestrel
