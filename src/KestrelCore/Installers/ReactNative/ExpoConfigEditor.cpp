/*
 * Reads app.json with its own recursive reader, which records the byte range of each value, then
 * turns each change into byte-range edits that `applying` splices into a copy of the text. No
 * parse is kept between calls: `hasPlugin`, `addPlugin` and `removePlugin` each read the document
 * again through `expoObject`, so every offset they use belongs to the current `bytes_`.
 * `addPlugin` reports in `Added::createdPlugins` whether it wrote the "plugins" key.
 * `removePlugin` uses that as `drop`, tries `undoingCreatedPlugins` to restore the exact bytes,
 * and otherwise falls back to the layout-aware `removingMember`.
 */
#include "KestrelCore/Installers/ReactNative/ExpoConfigEditor.hpp"

#include <algorithm>

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Only the four JSON whitespace bytes count as space; any other byte begins or continues a value.
bool isJSONSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A colon does not end a bare word, but keys are only read through `parseString`, so it never
// needs to.
bool endsBareWord(char c) noexcept { return isJSONSpace(c) || c == ',' || c == ']' || c == '}'; }

// `string` keeps escapes as written, so a package name spelled with escapes does not match.
bool isPlainPlugin(const ExpoConfigEditor::Node& node) {
  return node.kind == ExpoConfigEditor::Node::Kind::string && node.string == ReactNativeInstaller::packageName;
}

// The plugin alone, or as the first element of a [name, options] pair.
bool namesExpoPlugin(const ExpoConfigEditor::Node& node) {
  // `hasPlugin` and `addPlugin` accept both forms, but `removePlugin` looks only for the plain
  // string, so a [name, options] pair counts as present yet is never taken out.
  return isPlainPlugin(node) || (node.kind == ExpoConfigEditor::Node::Kind::array && !node.elements.empty() &&
                                 isPlainPlugin(node.elements.front()));
}

// Written into plugins lists by `addPlugin`, and compared byte for byte by `undoingCreatedPlugins`
// against what it wrote.
constexpr std::string_view pluginJSON = "\"quibo-react-native\"";

}  // namespace

// With duplicate keys, only the first is ever seen or edited.
const ExpoConfigEditor::Node* ExpoConfigEditor::Node::member(std::string_view key) const {
  const std::optional<std::size_t> index = memberIndex(key);
  return index ? &members[*index].value : nullptr;
}

std::optional<std::size_t> ExpoConfigEditor::Node::memberIndex(std::string_view key) const {
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].key == key) return i;
  }
  return std::nullopt;
}

void ExpoConfigEditor::skipSpace(std::size_t& position) const noexcept {
  while (position < bytes_.size() && isJSONSpace(bytes_[position])) ++position;
}

std::optional<ExpoConfigEditor::Node> ExpoConfigEditor::parse(std::size_t& position) const {
  return parseValue(position, 0);
}

std::optional<ExpoConfigEditor::Node> ExpoConfigEditor::document() const {
  std::size_t position = 0;
  return parse(position);
}

// A backslash skips the byte after it, so `"a\"b"` ends at its last quote. A backslash as the
// final byte pushes `i` past the end, and the string then counts as unterminated.
std::optional<ExpoConfigEditor::Node> ExpoConfigEditor::parseString(std::size_t& position) const {
  if (position >= bytes_.size() || bytes_[position] != '"') return std::nullopt;
  std::size_t i = position + 1;
  while (i < bytes_.size()) {
    if (bytes_[i] == '\\') {
      i += 2;
      continue;
    }
    if (bytes_[i] == '"') {
      Node node;
      node.kind = Node::Kind::string;
      node.start = position;
      node.end = i + 1;
      node.string = UnicodeText::scrubbedUTF8(std::string_view(bytes_).substr(position + 1, i - position - 1));
      position = i + 1;
      return node;
    }
    ++i;
  }
  return std::nullopt;
}

std::optional<ExpoConfigEditor::Node> ExpoConfigEditor::parseValue(std::size_t& position, std::size_t depth) const {
  skipSpace(position);
  if (position >= bytes_.size()) return std::nullopt;
  const char first = bytes_[position];
  if (first == '"') return parseString(position);
  if (first == '[' || first == '{') {
    // Nesting is bounded so that crafted text cannot exhaust the stack.
    if (depth >= maxDepth) return std::nullopt;
    const bool isArray = first == '[';
    const char close = isArray ? ']' : '}';
    Node node;
    node.kind = isArray ? Node::Kind::array : Node::Kind::object;
    node.start = position;
    std::size_t i = position + 1;
    skipSpace(i);
    // An opener with nothing after it but space is no value.
    if (i >= bytes_.size()) return std::nullopt;
    // An empty container closes right after its opener, so the loop is skipped and `end` is just
    // past the close.
    if (bytes_[i] != close) {
      while (true) {
        if (isArray) {
          // A trailing comma fails here: after `[1,]` the element read starts at `]`, which ends a
          // bare word at once and yields no value.
          std::optional<Node> element = parseValue(i, depth + 1);
          if (!element) return std::nullopt;
          node.elements.push_back(std::move(*element));
        } else {
          skipSpace(i);
          // `keyStart` is taken after skipping space so that it points at the key's opening quote,
          // which `keyLineStart` relies on.
          const std::size_t keyStart = i;
          std::optional<Node> key = parseString(i);
          if (!key) return std::nullopt;
          skipSpace(i);
          if (i >= bytes_.size() || bytes_[i] != ':') return std::nullopt;
          ++i;
          std::optional<Node> value = parseValue(i, depth + 1);
          if (!value) return std::nullopt;
          node.members.push_back({std::move(*key->string), keyStart, std::move(*value)});
        }
        skipSpace(i);
        if (i >= bytes_.size()) return std::nullopt;
        if (bytes_[i] == ',') {
          ++i;
          continue;
        }
        if (bytes_[i] == close) break;
        return std::nullopt;
      }
    }
    node.end = i + 1;
    position = i + 1;
    return node;
  }
  // Anything else (numbers, true, null or any other run of bytes) is accepted unchecked as kind
  // `other`.
  std::size_t i = position;
  while (i < bytes_.size() && !endsBareWord(bytes_[i])) ++i;
  if (i == position) return std::nullopt;
  Node node;
  node.start = position;
  node.end = i;
  position = i;
  return node;
}

// For `\n    "a"`, the walk passes the four spaces and stops after the line feed, so the line
// start is returned. For `{ "a"`, a non-blank stands before the key, so `keyStart` itself is
// returned.
std::size_t ExpoConfigEditor::keyLineStart(std::size_t keyStart) const noexcept {
  std::size_t i = keyStart;
  while (i > 0 && (bytes_[i - 1] == ' ' || bytes_[i - 1] == '\t')) --i;
  return (i == 0 || bytes_[i - 1] == '\n') ? i : keyStart;
}

// For a member that is not last, removal runs from its line start to the next key's line start,
// taking its comma and line break. For the last of several, it runs from the previous value's end,
// taking the comma before it. A sole member loses only key through value.
std::string ExpoConfigEditor::removingMember(std::size_t index, const Node& object) const {
  const std::vector<Member>& members = object.members;
  if (index >= members.size()) return bytes_;
  const Member& member = members[index];
  if (index + 1 < members.size()) {
    return applying({{keyLineStart(member.keyStart), keyLineStart(members[index + 1].keyStart), ""}});
  }
  if (members.size() == 1) return applying({{member.keyStart, member.value.end, ""}});
  return applying({{members[index - 1].value.end, member.value.end, ""}});
}

std::string ExpoConfigEditor::applying(std::vector<Edit> edits) const {
  // When two edits share a start, the one listed later ends up in front: inserting "a" and then
  // "b" at offset 1 of "XY" gives "XbaY".
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
  std::string text = bytes_;
  for (const Edit& edit : edits) {
    // Clamping turns an out-of-range edit into an append or an empty replace instead of an
    // exception.
    const std::size_t start = std::min(edit.start, text.size());
    const std::size_t end = std::clamp(edit.end, start, text.size());
    text.replace(start, end - start, edit.text);
  }
  return UnicodeText::scrubbedUTF8(text);
}

bool ExpoConfigEditor::hasLineFeed(std::size_t from, std::size_t to) const noexcept {
  return std::string_view(bytes_).substr(from, to - from).find('\n') != std::string_view::npos;
}

// Only the root's first "expo" member counts. Bytes after the root value are never checked.
std::optional<ExpoConfigEditor::Node> ExpoConfigEditor::expoObject() const {
  std::optional<Node> root = document();
  if (!root || root->kind != Node::Kind::object) return std::nullopt;
  const std::optional<std::size_t> index = root->memberIndex("expo");
  if (!index || root->members[*index].value.kind != Node::Kind::object) return std::nullopt;
  return std::move(root->members[*index].value);
}

bool ExpoConfigEditor::hasExpo() const { return expoObject().has_value(); }

bool ExpoConfigEditor::hasPlugin() const {
  const std::optional<Node> expo = expoObject();
  if (!expo) return false;
  const Node* plugins = expo->member("plugins");
  return plugins != nullptr && plugins->kind == Node::Kind::array &&
         std::any_of(plugins->elements.begin(), plugins->elements.end(), namesExpoPlugin);
}

ExpoConfigEditor::Added ExpoConfigEditor::addPlugin() const {
  const std::optional<Node> expo = expoObject();
  if (!expo) return {};
  const std::string list = "[" + std::string(pluginJSON) + "]";
  // An empty `"expo": {}`, with any spaces inside it, becomes `{ "plugins": ["quibo-react-native"]
  // }`, the exact text `undoingCreatedPlugins` recognises.
  if (expo->members.empty()) return {applying({{expo->start, expo->end, "{ \"plugins\": " + list + " }"}}), true};
  const Node* plugins = expo->member("plugins");
  if (plugins == nullptr) {
    const std::size_t firstKey = expo->members.front().keyStart;
    const std::size_t afterBrace = expo->start + 1;
    // When the first key shares the brace's line, the key goes in inline. Otherwise it goes on a
    // new line indented like that key, ending in a comma so the old first member follows.
    if (!hasLineFeed(afterBrace, firstKey)) {
      return {applying({{afterBrace, afterBrace, " \"plugins\": " + list + ","}}), true};
    }
    return {applying({{afterBrace, afterBrace, "\n" + Kestrel::indentationAt(bytes_, firstKey) + "\"plugins\": " + list + ","}}),
            true};
  }
  // A "plugins" that is not a list yields no text at all.
  if (plugins->kind != Node::Kind::array) return {};
  if (std::any_of(plugins->elements.begin(), plugins->elements.end(), namesExpoPlugin)) return {bytes_, false};
  // Spaces inside an empty list are dropped along with it. `createdPlugins` stays false because
  // the key was the developer's.
  if (plugins->elements.empty()) return {applying({{plugins->start, plugins->end, list}}), false};
  const Node& last = plugins->elements.back();
  // A list written on one line gets `, "quibo-react-native"` after its last element. A list spread
  // over lines gets the entry on a new line indented like that last element.
  if (!hasLineFeed(plugins->start, plugins->end)) {
    return {applying({{last.end, last.end, ", " + std::string(pluginJSON)}}), false};
  }
  return {applying({{last.end, last.end, ",\n" + Kestrel::indentationAt(bytes_, last.start) + std::string(pluginJSON)}}), false};
}

std::optional<std::string> ExpoConfigEditor::undoingCreatedPlugins(const Node& expo, std::size_t index) const {
  // The key the install put in front of the other members, or into an empty
  // object: taking out exactly what it wrote gives the developer's bytes
  // back, where the general removal would leave the spaces it wrote.
  const std::string_view text(bytes_);
  const Member& member = expo.members[index];
  // This is the whole-object form that `addPlugin` writes into an empty expo.
  if (expo.members.size() == 1 &&
      text.substr(expo.start, expo.end - expo.start) == "{ \"plugins\": [" + std::string(pluginJSON) + "] }") {
    return applying({{expo.start, expo.end, "{}"}});
  }
  // In the leading form, "plugins" must be first, with its comma directly after the value and only
  // space between brace and key. For `{"name": "x"}`, the install wrote `{ "plugins":
  // [...],"name": "x"}`. Cutting from after the brace through that comma gives `{"name": "x"}`
  // back.
  if (index != 0 || expo.members.size() < 2 || member.value.end >= text.size() || text[member.value.end] != ',') {
    return std::nullopt;
  }
  for (std::size_t i = expo.start + 1; i < member.keyStart; ++i) {
    if (!isJSONSpace(text[i])) return std::nullopt;
  }
  return applying({{expo.start + 1, member.value.end + 1, ""}});
}

std::optional<std::string> ExpoConfigEditor::removePlugin(bool drop) const {
  const std::optional<Node> expo = expoObject();
  if (!expo) return std::nullopt;
  const std::optional<std::size_t> pluginsIndex = expo->memberIndex("plugins");
  if (!pluginsIndex) return std::nullopt;
  const Node& plugins = expo->members[*pluginsIndex].value;
  if (plugins.kind != Node::Kind::array) return std::nullopt;
  // Only the first plain occurrence is found.
  const auto found = std::find_if(plugins.elements.begin(), plugins.elements.end(), isPlainPlugin);
  if (found == plugins.elements.end()) return std::nullopt;
  const auto at = static_cast<std::size_t>(found - plugins.elements.begin());
  // With `drop` false, the developer's key stays as an empty list.
  if (plugins.elements.size() == 1) {
    if (drop) {
      if (const std::optional<std::string> undone = undoingCreatedPlugins(*expo, *pluginsIndex)) return undone;
      return removingMember(*pluginsIndex, *expo);
    }
    return applying({{plugins.start, plugins.end, "[]"}});
  }
  // An element that is not last is cut from its start to the next element's start, taking the
  // comma and spacing after it. The last element is cut from the previous element's end, taking
  // the comma before it.
  if (at + 1 < plugins.elements.size()) return applying({{found->start, plugins.elements[at + 1].start, ""}});
  return applying({{plugins.elements[at - 1].end, found->end, ""}});
}

}  // namespace Kestrel
