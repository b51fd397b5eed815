/*
 * Parses the text of an Xcode project file into a tree of nodes that remember their byte ranges,
 * and answers lookups on that tree. A recursive-descent PBXParser reads the bytes once and takes
 * every node from a PBXArena. The PBXProjectFile keeps that arena through a shared pointer, so
 * node pointers stay valid while any copy of the file lives. The constructor requires a top-level
 * "objects" dictionary, records its keys in file order, and builds a sorted id map in which a
 * later duplicate replaces an earlier one. Queries for isa, targets, configurations and build
 * settings all resolve ids through that map.
 */
#include "KestrelCore/Install/PBXProjectFile.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <iterator>
#include <memory>
#include <utility>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

// The nodes of one parsed file, in blocks of many, so that a project of
// millions of nodes costs a few hundred allocations and no node moves.
class PBXArena {
 public:
  // Hands out the next slot of the current block, opening a new block of 4096 default nodes when
  // it is full; because used_ starts at blockSize, the first call opens the first block. Blocks
  // are never resized, so a returned reference stays valid for the arena's life.
  PBXNode& add() {
    if (used_ == blockSize) {
      blocks_.push_back(std::make_unique<PBXNode[]>(blockSize));
      used_ = 0;
    }
    return blocks_.back()[used_++];
  }

 private:
  static constexpr std::size_t blockSize = 4096;
  std::vector<std::unique_ptr<PBXNode[]>> blocks_;
  std::size_t used_ = blockSize;
};

namespace {

// Real project files nest under ten levels; a crafted one must not
// overflow the stack.
constexpr int maxPBXDepth = 512;

[[noreturn]] void pbxFail(std::string message) { throw InstallerError::parse(std::move(message)); }

// Appends the byte offset to the message, giving for example "expected = at byte 17".
[[noreturn]] void pbxFailAt(const char* message, std::size_t offset) {
  pbxFail(std::string(message) + " at byte " + std::to_string(offset));
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool isASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Most of a project file is ASCII, which needs no scrubbing.
std::string pbxScrubbed(std::string_view text) {
  return isASCII(text) ? std::string(text) : UnicodeText::scrubbedUTF8(text);
}

// The rvalue form hands an all-ASCII buffer back by move instead of copying it.
std::string pbxScrubbed(std::string&& text) {
  return isASCII(text) ? std::move(text) : UnicodeText::scrubbedUTF8(text);
}

class PBXParser {
 public:
  PBXParser(std::string_view bytes, PBXArena& arena) : s_(bytes), arena_(arena) {}

  // Parses exactly one value from the start, then allows only whitespace and comments after it;
  // any other trailing byte fails with its offset.
  const PBXNode* document() {
    const PBXNode* root = value(0);
    skipTrivia();
    if (at_ < s_.size()) pbxFailAt("unexpected text", at_);
    return root;
  }

 private:
  bool atEnd() const { return at_ >= s_.size(); }

  // Line comments stop at their line feed, which the next pass then skips; an unterminated line
  // comment runs to the end, but an unterminated block comment fails.
  void skipTrivia() {
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
        ++at_;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '/') {
        const std::size_t lineEnd = s_.find('\n', at_ + 2);
        at_ = lineEnd == std::string_view::npos ? s_.size() : lineEnd;
      } else if (c == '/' && at_ + 1 < s_.size() && s_[at_ + 1] == '*') {
        // Searched from the star, so "/*/" does not close itself.
        const std::size_t close = s_.find("*/", at_ + 2);
        if (close == std::string_view::npos) pbxFail("unterminated comment");
        at_ = close + 2;
      } else {
        return;
      }
    }
  }

  // Only start is set here; each caller sets end once it has consumed the node's whole text.
  PBXNode& node(PBXNode::Kind kind, std::size_t start) {
    PBXNode& n = arena_.add();
    n.kind = kind;
    n.start = static_cast<std::int64_t>(start);
    return n;
  }

  // Depth counts enclosing arrays and dictionaries; end of file is checked first, so an empty
  // input reports the end and not the depth. Anything that does not open a container is read as a
  // string, which fails on a byte that cannot begin a word.
  const PBXNode* value(int depth) {
    skipTrivia();
    if (atEnd()) pbxFail("unexpected end of file");
    if (depth > maxPBXDepth) pbxFailAt("nesting too deep", at_);
    switch (s_[at_]) {
      case '(':
        return array(depth);
      case '{':
        return dictionary(depth);
      default:
        return stringNode();
    }
  }

  // A string value: quoted, data or a bare word.
  const PBXNode* stringNode() {
    PBXNode& n = node(PBXNode::Kind::string, at_);
    n.text = stringText();
    n.end = static_cast<std::int64_t>(at_);
    return &n;
  }

  // Data in angle brackets is kept as raw text with its brackets, so "<0a1b>" yields those six
  // bytes; nothing between the brackets is checked.
  std::string stringText() {
    if (s_[at_] == '"') return quotedText();
    if (s_[at_] == '<') {
      const std::size_t close = s_.find('>', at_ + 1);
      if (close == std::string_view::npos) pbxFail("unterminated data");
      const std::size_t start = at_;
      at_ = close + 1;
      return pbxScrubbed(s_.substr(start, at_ - start));
    }
    return bareText();
  }

  // A dictionary key goes straight into its entry, without a node of its own.
  std::string keyText(int depth) {
    skipTrivia();
    if (atEnd()) pbxFail("unexpected end of file");
    if (depth > maxPBXDepth) pbxFailAt("nesting too deep", at_);
    // A container used as a key is parsed in full first, so a deeper syntax error wins over the
    // key error, which then points at the key's first byte.
    if (s_[at_] == '(' || s_[at_] == '{') {
      const std::size_t keyStart = at_;
      value(depth);  // its own faults come first
      pbxFailAt("dictionary key must be a string", keyStart);
    }
    return stringText();
  }

  std::string quotedText() {
    std::string buffer;
    ++at_;
    while (true) {
      std::size_t plain = at_;
      while (plain < s_.size() && s_[plain] != '"' && s_[plain] != '\\') ++plain;
      buffer.append(s_.data() + at_, plain - at_);
      at_ = plain;
      if (atEnd()) pbxFail("unterminated string");
      const char c = s_[at_];
      if (c == '"') break;
      // A backslash as the final byte is kept as it is; the next pass then reports the
      // unterminated string.
      if (at_ + 1 >= s_.size()) {
        buffer += c;
        ++at_;
        continue;
      }
      const char escaped = s_[at_ + 1];
      at_ += 2;
      if (escaped == 'n') {
        buffer += '\n';
      } else if (escaped == 'r') {
        buffer += '\r';
      } else if (escaped == 't') {
        buffer += '\t';
      } else if (escaped == 'u' || escaped == 'U') {
        const std::size_t digits = std::min<std::size_t>(4, s_.size() - at_);
        std::uint32_t number = 0;
        bool ok = digits > 0;
        for (std::size_t i = 0; i < digits && ok; ++i) {
          const int d = hexDigit(s_[at_ + i]);
          ok = d >= 0;
          number = number * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        if (ok && number < 0x110000 && (number < 0xD800 || number > 0xDFFF)) {
          UnicodeText::appendUTF8(buffer, static_cast<char32_t>(number));
          at_ += digits;
        } else {
          buffer += escaped;
        }
      } else {
        buffer += escaped;
      }
    }
    ++at_;
    return pbxScrubbed(std::move(buffer));
  }

  // What each byte means inside a bare word, as a table: bare words are most
  // of a project file's bytes. 1 ends the word; 2 ends it when "*" follows.
  static constexpr std::array<std::uint8_t, 256> wordBytes = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (const char c : {'\t', '\n', '\r', ' ', '"', '(', ')', ',', ';', '=', '{', '}'}) {
      kinds[static_cast<unsigned char>(c)] = 1;
    }
    // A slash alone stays inside a word, as in "Sources/App.swift"; it ends the word only before
    // "*", where a block comment starts.
    kinds['/'] = 2;
    return kinds;
  }();

  std::string bareText() {
    const std::size_t start = at_;
    unsigned char seen = 0;  // every byte or-ed in: a high bit means not ASCII
    for (; at_ < s_.size(); ++at_) {
      const auto c = static_cast<unsigned char>(s_[at_]);
      const std::uint8_t kind = wordBytes[c];
      if (kind == 1 || (kind == 2 && at_ + 1 < s_.size() && s_[at_ + 1] == '*')) break;
      seen |= c;
    }
    // An empty word means the byte here can start no value, such as a stray ";" or ")".
    if (at_ == start) pbxFailAt("unexpected character", start);
    const std::string_view word = s_.substr(start, at_ - start);
    // The or of all bytes shows in one test whether any byte is non-ASCII, so pure ASCII words
    // skip scrubbing.
    return (seen & 0x80) != 0 ? UnicodeText::scrubbedUTF8(word) : std::string(word);
  }

  // A trailing comma before ")" is allowed. An element's end runs past its comma when it has one,
  // else to its own end: in "(a, b)" element a ends at offset 3 and b at offset 5.
  const PBXNode* array(int depth) {
    PBXNode& n = node(PBXNode::Kind::array, at_);
    ++at_;
    // Nested containers push above this mark and cut back to it before returning, so the slice
    // from the mark holds only this array's elements.
    const std::size_t mark = elementStack_.size();
    skipTrivia();
    while (true) {
      if (atEnd()) pbxFail("unterminated array");
      if (s_[at_] == ')') break;
      const PBXNode* element = value(depth + 1);
      skipTrivia();
      if (atEnd()) pbxFail("unterminated array");
      std::int64_t end = element->end;
      if (s_[at_] == ',') {
        ++at_;
        end = static_cast<std::int64_t>(at_);
      } else if (s_[at_] != ')') {
        pbxFailAt("expected ,", at_);
      }
      elementStack_.push_back({element, end});
      skipTrivia();
    }
    // Gathered on a shared stack, so that each array allocates once.
    n.elements.assign(elementStack_.begin() + static_cast<std::ptrdiff_t>(mark), elementStack_.end());
    elementStack_.resize(mark);
    ++at_;
    n.end = static_cast<std::int64_t>(at_);
    return &n;
  }

  void expect(char c, const char* message) {
    skipTrivia();
    if (atEnd() || s_[at_] != c) pbxFailAt(message, at_);
    ++at_;
  }

  // Each entry is key, "=", value, ";", with keyStart at the key's first byte and end just past
  // the semicolon. Entries are moved off the shared stack as in array, and duplicate keys are all
  // kept.
  const PBXNode* dictionary(int depth) {
    PBXNode& n = node(PBXNode::Kind::dict, at_);
    ++at_;
    const std::size_t mark = entryStack_.size();
    skipTrivia();
    while (true) {
      if (atEnd()) pbxFail("unterminated dictionary");
      if (s_[at_] == '}') break;
      const std::size_t keyStart = at_;
      std::string key = keyText(depth + 1);
      expect('=', "expected =");
      const PBXNode* entryValue = value(depth + 1);
      expect(';', "expected ;");
      entryStack_.push_back({std::move(key), static_cast<std::int64_t>(keyStart), entryValue, static_cast<std::int64_t>(at_)});
      skipTrivia();
    }
    n.entries.assign(std::make_move_iterator(entryStack_.begin() + static_cast<std::ptrdiff_t>(mark)),
                     std::make_move_iterator(entryStack_.end()));
    entryStack_.resize(mark);
    ++at_;
    n.end = static_cast<std::int64_t>(at_);
    return &n;
  }

  std::string_view s_;
  std::size_t at_ = 0;
  PBXArena& arena_;
  std::vector<PBXElement> elementStack_;
  std::vector<PBXEntry> entryStack_;
};

}  // namespace

// A linear scan that returns the first match, so among duplicate keys the earliest wins here,
// unlike in the objects map; null for any non-dictionary.
const PBXEntry* PBXNode::entry(std::string_view key) const {
  if (kind != Kind::dict) return nullptr;
  for (const PBXEntry& e : entries) {
    if (e.key == key) return &e;
  }
  return nullptr;
}

const PBXNode* PBXNode::value(std::string_view key) const {
  const PBXEntry* e = entry(key);
  return e ? e->value : nullptr;
}

// Non-string array elements are skipped, and a dictionary yields an empty list.
std::vector<std::string> PBXNode::strings() const {
  if (kind == Kind::string) return {text};
  std::vector<std::string> out;
  for (const PBXElement& e : elements) {
    if (e.value->kind == Kind::string) out.push_back(e.value->text);
  }
  return out;
}

namespace {
// Relaxed order, because the counter is read on its own and orders no other memory.
std::atomic<std::uint64_t> pbxParsesSoFar{0};
}  // namespace

std::uint64_t PBXProjectFile::parseCount() noexcept { return pbxParsesSoFar.load(std::memory_order_relaxed); }

PBXProjectFile::PBXProjectFile(std::string text) : text_(std::move(text)) {
  // Counted before parsing, so a parse that throws is counted too.
  pbxParsesSoFar.fetch_add(1, std::memory_order_relaxed);
  auto arena = std::make_shared<PBXArena>();
  // The parser reads text_, not the argument, so node offsets refer to the stored text. arena_ is
  // set only after the parse returns; if it throws, the local arena frees every node.
  root_ = PBXParser(text_, *arena).document();
  arena_ = std::move(arena);
  const PBXEntry* objects = root_->entry("objects");
  if (!objects || objects->value->kind != PBXNode::Kind::dict) pbxFail("no objects");
  // A copy of the entry whose value pointer still points into the arena.
  objectsEntry_ = *objects;
  const std::vector<PBXEntry>& entries = objects->value->entries;
  objectOrder_.reserve(entries.size());
  for (const PBXEntry& e : entries) objectOrder_.push_back(e.key);
  // Filled in key order, each insertion at the end costs no search; the
  // stable order keeps a later duplicate after an earlier one, so it wins.
  // The sort compares a key's first eight bytes, held beside it, before the
  // key itself, which saves a trip to memory for most pairs of ids.
  struct SortKey {
    std::uint64_t head = 0;  // the first bytes, big-endian, zero-padded
    const PBXEntry* entry = nullptr;
  };
  std::vector<SortKey> sorted;
  sorted.reserve(entries.size());
  for (const PBXEntry& e : entries) {
    std::uint64_t head = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      // Key "AB" gives head 0x4142000000000000. Heads differ only where real bytes differ, and
      // equal heads fall back to the full key, so the order matches comparing keys alone.
      head = (head << 8) | (i < e.key.size() ? static_cast<unsigned char>(e.key[i]) : 0U);
    }
    sorted.push_back({head, &e});
  }
  std::stable_sort(sorted.begin(), sorted.end(), [](const SortKey& a, const SortKey& b) {
    return a.head != b.head ? a.head < b.head : a.entry->key < b.entry->key;
  });
  // Equal keys sit together in file order, so insert_or_assign leaves the later entry; the end
  // hint is right because no key sorts below the previous one.
  for (const SortKey& k : sorted) objects_.insert_or_assign(objects_.end(), k.entry->key, *k.entry);
}

const PBXNode* PBXProjectFile::object(std::string_view id) const {
  const auto found = objects_.find(id);
  return found == objects_.end() ? nullptr : found->second.value;
}

std::optional<std::string> PBXProjectFile::isa(std::string_view id) const {
  const PBXNode* o = object(id);
  const PBXNode* name = o ? o->value("isa") : nullptr;
  if (!name || name->kind != PBXNode::Kind::string) return std::nullopt;
  return name->text;
}

std::vector<std::string> PBXProjectFile::objectIDs(std::string_view isaName) const {
  std::vector<std::string> ids;
  // Without duplicate ids each entry holds the object its id names, so the
  // walk needs no lookups; the isa is compared in place, not copied.
  const std::vector<PBXEntry>& entries = objectsEntry_.value->entries;
  // The map is smaller than the entry list exactly when some id repeats; then each key is looked
  // up, so every duplicate reports the object that won in the map.
  const bool unique = objects_.size() == entries.size();
  for (const PBXEntry& entry : entries) {
    const PBXNode* o = unique ? entry.value : object(entry.key);
    const PBXNode* name = o ? o->value("isa") : nullptr;
    if (name && name->kind == PBXNode::Kind::string && name->text == isaName) ids.push_back(entry.key);
  }
  return ids;
}

std::optional<std::string> PBXProjectFile::rootObjectID() const {
  const PBXNode* id = root_->value("rootObject");
  if (!id || id->kind != PBXNode::Kind::string) return std::nullopt;
  return id->text;
}

// Null when rootObject is missing, is not a string, or names no object.
const PBXNode* PBXProjectFile::rootObject() const {
  const std::optional<std::string> id = rootObjectID();
  return id ? object(*id) : nullptr;
}

namespace {

std::optional<std::string> pbxText(const PBXNode* dict, std::string_view key) {
  const PBXNode* v = dict ? dict->value(key) : nullptr;
  if (!v || v->kind != PBXNode::Kind::string) return std::nullopt;
  return v->text;
}

}  // namespace

// Follows the list object's buildConfigurations ids, skipping any that is not a string, names no
// object, or lacks a buildSettings dictionary; a missing name becomes empty.
std::vector<PBXProjectFile::Configuration> PBXProjectFile::configurations(
    const std::optional<std::string>& listID) const {
  std::vector<Configuration> out;
  const PBXNode* list = listID ? object(*listID) : nullptr;
  const PBXNode* ids = list ? list->value("buildConfigurations") : nullptr;
  if (!ids || ids->kind != PBXNode::Kind::array) return out;
  for (const PBXElement& e : ids->elements) {
    if (e.value->kind != PBXNode::Kind::string) continue;
    const PBXNode* configuration = object(e.value->text);
    const PBXNode* settings = configuration ? configuration->value("buildSettings") : nullptr;
    if (!settings || settings->kind != PBXNode::Kind::dict) continue;
    out.push_back({e.value->text, pbxText(configuration, "name").value_or(""), settings});
  }
  return out;
}

// Keeps only ids whose object has isa PBXNativeTarget. A target without a name is named by its id,
// and its configurations come from its buildConfigurationList.
std::vector<PBXProjectFile::Target> PBXProjectFile::targets() const {
  std::vector<Target> out;
  const PBXNode* project = rootObject();
  const PBXNode* ids = project ? project->value("targets") : nullptr;
  if (!ids || ids->kind != PBXNode::Kind::array) return out;
  for (const PBXElement& e : ids->elements) {
    if (e.value->kind != PBXNode::Kind::string || isa(e.value->text) != "PBXNativeTarget") continue;
    const PBXNode* node = object(e.value->text);
    out.push_back({e.value->text, pbxText(node, "name").value_or(e.value->text), pbxText(node, "productType"), node,
                   configurations(pbxText(node, "buildConfigurationList"))});
  }
  return out;
}

// The project's list is searched when the target has no configuration of that name or its first
// such one lacks the setting; the project's configurations are rebuilt on each such call.
const PBXNode* PBXProjectFile::buildSetting(std::string_view name, const Target& target,
                                            std::string_view configuration) const {
  const auto lookIn = [&](const std::vector<Configuration>& list) -> const PBXNode* {
    for (const Configuration& c : list) {
      if (c.name == configuration) return c.settings->value(name);
    }
    return nullptr;
  };
  if (const PBXNode* own = lookIn(target.configurations)) return own;
  return lookIn(configurations(pbxText(rootObject(), "buildConfigurationList")));
}

// Splits on unquoted spaces and tabs. Single or double quotes group text and are dropped, and an
// empty pair still makes a word: a "b c" '' gives a, b c and an empty word. An unclosed quote runs
// to the end, and backslashes have no special meaning.
std::vector<std::string> PBXProjectFile::settingWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  bool begun = false;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
      begun = true;
    } else if (c == ' ' || c == '\t') {
      if (begun) words.push_back(std::move(word));
      word.clear();
      begun = false;
    } else {
      word += c;
      begun = true;
    }
  }
  if (begun) words.push_back(std::move(word));
  return words;
}

// A reversed range or one past the end of the bytes gives false rather than throwing.
bool bytesEqual(std::string_view bytes, std::size_t start, std::size_t end, std::string_view pattern) {
  if (start > end || end > bytes.size()) return false;
  return bytes.substr(start, end - start) == pattern;
}

}  // namespace Kestrel
