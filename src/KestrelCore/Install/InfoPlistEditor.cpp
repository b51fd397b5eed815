/*
 * Edits an XML property list by byte offsets instead of rewriting it. PlistScanner turns the raw
 * text into a tree of Elements recording where each tag and its content begin and end; the
 * constructor keeps that tree and points top_ at the dict inside <plist>. entries() pairs each key
 * with the element after it, adding() and removing() turn the wanted changes into TextEdits over
 * the original bytes, and validate() checks each result with libplist and then with its own
 * rescan.
 */
#include "KestrelCore/Install/InfoPlistEditor.hpp"

#include <plist/plist.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/TextEdits.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Real files nest a few levels; a crafted one must not overflow the stack.
constexpr int maxPlistDepth = 512;

// Scan and validation failures in this file throw InstallerError::parse through here.
[[noreturn]] void plistFail(std::string message) { throw InstallerError::parse(std::move(message)); }

std::size_t plistOffset(std::int64_t offset) { return static_cast<std::size_t>(offset); }

// One forward cursor at_ over s_: children() collects siblings until their parent's closing tag,
// and element() reads one tag and recurses into it. Text between tags is stepped over byte by
// byte, and processing instructions, comments and other "<!" declarations are skipped whole, so
// the tree holds only element structure.
class PlistScanner {
 public:
  explicit PlistScanner(std::string_view s) : s_(s) {}

  // With a null parent this reads the top level, where any closing tag is an error; otherwise it
  // returns on the parent's closing tag, leaving at_ on that tag's '<' for element() to consume.
  std::vector<InfoPlistEditor::Element> children(const std::string* parent, int depth) {
    // Depth grows by one per open element, so nesting past 512 fails here instead of recursing
    // further.
    if (depth > maxPlistDepth) plistFail("nesting too deep in Info.plist");
    std::vector<InfoPlistEditor::Element> found;
    while (at_ < s_.size()) {
      if (s_[at_] != '<') {
        ++at_;
        continue;
      }
      const std::string_view rest = s_.substr(at_);
      if (rest.starts_with("<?")) {
        skipPast("?>");
      } else if (rest.starts_with("<!--")) {
        skipPast("-->");
      } else if (rest.starts_with("<!")) {
        skipPast(">");
      } else if (rest.starts_with("</")) {
        const std::size_t close = s_.find('>', at_);
        if (close == std::string_view::npos) plistFail("unterminated tag in Info.plist");
        // Blanks inside the closing tag are ignored, so "</dict >" closes dict; any name but the
        // innermost open one is an error.
        std::string_view name = s_.substr(at_ + 2, close - at_ - 2);
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
        if (!parent || name != *parent) plistFail("unexpected </" + std::string(name) + "> in Info.plist");
        return found;
      } else {
        found.push_back(element(depth));
      }
    }
    if (parent) plistFail("missing </" + *parent + "> in Info.plist");
    return found;
  }

 private:
  void skipPast(std::string_view end) {
    const std::size_t found = s_.find(end, at_);
    if (found == std::string_view::npos) plistFail("unterminated markup in Info.plist");
    at_ = found + end.size();
  }

  // The name runs to the first space, '/' or '>', and attributes are skipped by jumping to the
  // next '>', so <plist version="1.0"> is named plist.
  InfoPlistEditor::Element element(int depth) {
    InfoPlistEditor::Element e;
    e.start = static_cast<std::int64_t>(at_);
    std::size_t nameEnd = at_ + 1;
    while (nameEnd < s_.size() && s_[nameEnd] != ' ' && s_[nameEnd] != '/' && s_[nameEnd] != '>') ++nameEnd;
    e.name = std::string(s_.substr(at_ + 1, nameEnd - at_ - 1));
    const std::size_t close = s_.find('>', nameEnd);
    if (close == std::string_view::npos) plistFail("unterminated tag in Info.plist");
    at_ = close + 1;
    e.contentStart = static_cast<std::int64_t>(at_);
    // close lies past the '<', so close - 1 is in range; a '/' just before '>' makes "<dict/>" an
    // element with empty content that ends right after its tag.
    if (s_[close - 1] == '/') {
      e.selfClosing = true;
      e.contentEnd = e.end = e.contentStart;
      return e;
    }
    e.children = children(&e.name, depth + 1);
    // For "<string>a</string>" at offset 0: start 0, contentStart 8, contentEnd 9 (the '<' of the
    // closing tag), end 18.
    e.contentEnd = static_cast<std::int64_t>(at_);
    at_ = s_.find('>', at_) + 1;  // the closing tag's end was found by the child scan
    e.end = static_cast<std::int64_t>(at_);
    return e;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// The search resumes after the inserted text, so replacing "&" with "&amp;" never rescans its own
// output.
std::string replacedAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Only the five named entities are decoded; numeric references such as "&#38;" stay as written.
std::string decodedEntities(std::string_view text) {
  std::string out(text);
  out = replacedAll(std::move(out), "&lt;", "<");
  out = replacedAll(std::move(out), "&gt;", ">");
  out = replacedAll(std::move(out), "&quot;", "\"");
  out = replacedAll(std::move(out), "&apos;", "'");
  return replacedAll(std::move(out), "&amp;", "&");  // last, so "&amp;lt;" stays "&lt;"
}

// '&' goes first so the ampersands of "&lt;" and "&gt;" are not escaped again; quotes are left as
// they are, which element content allows.
std::string encodedEntities(std::string_view text) {
  std::string out = replacedAll(std::string(text), "&", "&amp;");
  out = replacedAll(std::move(out), "<", "&lt;");
  return replacedAll(std::move(out), ">", "&gt;");
}

std::string contentOf(std::string_view bytes, const InfoPlistEditor::Element& e) {
  return decodedEntities(bytes.substr(plistOffset(e.contentStart), plistOffset(e.contentEnd - e.contentStart)));
}

std::string stringLine(std::string_view indent, std::string_view value) {
  return std::string(indent) + "<string>" + encodedEntities(value) + "</string>\n";
}

// The range widened on each side to its whole line where only blanks lie
// beside it there.
std::pair<std::size_t, std::size_t> widenedLines(std::string_view b, std::size_t start, std::size_t end) {
  const std::size_t line = lineStart(b, start);
  if (isBlankRange(b, line, start)) start = line;
  // With a key and its value alone on their own lines, the tab before the key pulls start to its
  // line's start and the line feed after the value pushes end past it, so both lines go.
  const std::size_t lineFeed = b.find('\n', end);
  const std::size_t after = lineFeed == std::string_view::npos ? b.size() : lineFeed + 1;
  if (isBlankRange(b, end, after)) end = after;
  return {start, end};
}

}  // namespace

// A text without "<plist" anywhere is refused as unsupported before scanning; markup the scanner
// cannot follow then throws as parse.
InfoPlistEditor::InfoPlistEditor(std::string text) : text_(std::move(text)) {
  if (text_.find("<plist") == std::string::npos) {
    throw InstallerError::unsupported("Info.plist isn't an XML property list. Add the keys by hand.");
  }
  document_ = PlistScanner(text_).children(nullptr, 0);
  // top_ is the first dict in the first top-level plist element and points into document_, which
  // no method changes after construction; every Entry pointer relies on that too.
  const auto plist = std::find_if(document_.begin(), document_.end(), [](const Element& e) { return e.name == "plist"; });
  if (plist != document_.end()) {
    const auto dict = std::find_if(plist->children.begin(), plist->children.end(),
                                   [](const Element& e) { return e.name == "dict"; });
    if (dict != plist->children.end()) top_ = &*dict;
  }
  if (!top_) throw InstallerError::unsupported("Info.plist has no top-level dictionary.");
}

// The element right after a "key" is taken as its value whatever its name; other elements are
// stepped over singly, a final key with nothing after it is dropped, and a repeated key gives one
// entry per occurrence, first occurrence first.
std::vector<InfoPlistEditor::Entry> InfoPlistEditor::entries() const {
  std::vector<Entry> out;
  const std::vector<Element>& c = top_->children;
  for (std::size_t i = 0; i + 1 < c.size();) {
    if (c[i].name == "key") {
      out.push_back({contentOf(text_, c[i]), &c[i], &c[i + 1]});
      i += 2;
    } else {
      ++i;
    }
  }
  return out;
}

const InfoPlistEditor::Element* InfoPlistEditor::element(std::string_view key) const {
  for (const Entry& e : entries()) {
    if (e.key == key) return e.value;
  }
  return nullptr;
}

InfoPlistEditor::Added InfoPlistEditor::adding(const StringPairs& strings, const ArrayPairs& arrays) const {
  const std::string_view b = text_;
  // New keys take the indentation of the dictionary's first child, or one tab more than the
  // dictionary's own line when it is empty.
  const std::string indent = top_->children.empty()
                                 ? indentationAt(b, plistOffset(top_->start)) + '\t'
                                 : indentationAt(b, plistOffset(top_->children.front().start));
  const std::vector<Entry> present = entries();
  Added added;
  TextEdits edits;
  std::string news;
  for (const auto& pair : strings) {
    // Named, not bound: the fuzzing build's clang cannot capture a structured binding.
    const auto& key = pair.first;
    const auto& value = pair.second;
    if (std::any_of(present.begin(), present.end(), [&](const Entry& e) { return e.key == key; })) continue;
    news += indent + "<key>" + encodedEntities(key) + "</key>\n" + stringLine(indent, value);
    added.keys.push_back(key);
  }
  for (const auto& [key, values] : arrays) {
    const Element* array = element(key);
    // An absent array key gets a new entry with every value; an existing key whose value is not an
    // array is left alone.
    if (!array) {
      news += indent + "<key>" + encodedEntities(key) + "</key>\n" + indent + "<array>\n";
      for (const std::string& value : values) news += stringLine(indent + '\t', value);
      news += indent + "</array>\n";
      added.keys.push_back(key);
      added.arrayValues[key] = values;
      continue;
    }
    if (array->name != "array") continue;
    // Values are compared after entity decoding, so "a&amp;b" in the file already holds the value
    // a&b and is not added again.
    std::vector<std::string> existing;
    for (const Element& child : array->children) {
      if (child.name == "string") existing.push_back(contentOf(b, child));
    }
    std::vector<std::string> missing;
    for (const std::string& value : values) {
      if (std::find(existing.begin(), existing.end(), value) == existing.end()) missing.push_back(value);
    }
    if (missing.empty()) continue;
    added.arrayValues[key] = missing;
    const std::string arrayIndent = indentationAt(b, plistOffset(array->start));
    // "<array/>" is replaced whole by an opened array, its values one tab deeper than the line the
    // array sits on.
    if (array->selfClosing) {
      std::string text = "<array>\n";
      for (const std::string& value : missing) text += stringLine(arrayIndent + '\t', value);
      edits.add(plistOffset(array->start), plistOffset(array->end), text + arrayIndent + "</array>");
      continue;
    }
    const std::string itemIndent = array->children.empty()
                                       ? arrayIndent + '\t'
                                       : indentationAt(b, plistOffset(array->children.front().start));
    std::string lines;
    for (const std::string& value : missing) lines += stringLine(itemIndent, value);
    const std::size_t close = plistOffset(array->contentEnd);
    const std::size_t line = lineStart(b, close);
    // When the closing tag stands alone on its line the items go in at that line's start, above
    // it; otherwise, as in a one-line array, a line feed, the items and the array's indentation go
    // in right before the closing tag.
    if (isBlankRange(b, line, close)) {
      edits.add(line, line, lines);
    } else {
      edits.add(close, close, "\n" + lines + arrayIndent);
    }
  }
  if (!news.empty() && top_->selfClosing) {
    // An empty "<dict/>" has no inside to insert into: it opens up around the new keys.
    const std::string dictIndent = indentationAt(b, plistOffset(top_->start));
    edits.add(plistOffset(top_->start), plistOffset(top_->end), "<dict>\n" + news + dictIndent + "</dict>");
  } else if (!news.empty()) {
    // Same placement as for arrays: above a closing tag alone on its line, else after a line feed
    // written before it.
    const std::size_t close = plistOffset(top_->contentEnd);
    const std::size_t line = lineStart(b, close);
    if (isBlankRange(b, line, close)) {
      edits.add(line, line, news);
    } else {
      edits.add(close, close, "\n" + news);
    }
  }
  // Nothing to add leaves the bytes as they are: applying no edits would still
  // pass the text through the decoder and rewrite any byte that is not UTF-8.
  const bool changed = !added.keys.empty() || !added.arrayValues.empty();
  added.text = changed ? edits.apply(b) : std::string(b);
  // Validation runs even when nothing changed, so an original that fails validate() makes adding()
  // throw as well.
  validate(added.text);
  return added;
}

std::string InfoPlistEditor::removing(const StringPairs& strings, const std::vector<std::string>& removeAnyway,
                                      const ArrayPairs& arrays, const std::vector<std::string>& createdArrays) const {
  const std::string_view b = text_;
  const std::vector<Entry> present = entries();
  // Only the first entry for a key is considered, and only when its value has the expected element
  // name; later duplicates are never touched.
  const auto firstEntry = [&](const std::string& key, const char* kind) -> const Entry* {
    const auto found = std::find_if(present.begin(), present.end(), [&](const Entry& e) { return e.key == key; });
    return found == present.end() || found->value->name != kind ? nullptr : &*found;
  };
  const auto contains = [](const std::vector<std::string>& list, const std::string& key) {
    return std::find(list.begin(), list.end(), key) != list.end();
  };
  TextEdits edits;
  // Key and value go together, widened to whole lines so no blank line is left behind.
  const auto removeEntry = [&](const Entry& entry) {
    const auto [from, to] = widenedLines(b, plistOffset(entry.keyElement->start), plistOffset(entry.value->end));
    edits.add(from, to, {});
  };
  for (const auto& [key, value] : strings) {
    const Entry* entry = firstEntry(key, "string");
    if (!entry || (!contains(removeAnyway, key) && contentOf(b, *entry->value) != value)) continue;
    removeEntry(*entry);
  }
  for (const auto& [key, values] : arrays) {
    const Entry* entry = firstEntry(key, "array");
    if (!entry) continue;
    std::vector<const Element*> matches;
    for (const Element& child : entry->value->children) {
      if (child.name == "string" && contains(values, contentOf(b, child))) matches.push_back(&child);
    }
    if (matches.empty()) continue;
    // The whole array goes only when every child, of any element name, matched and the install
    // created it; an array created with a and b to which the user added c keeps c and loses a and
    // b.
    if (matches.size() == entry->value->children.size() && contains(createdArrays, key)) {
      removeEntry(*entry);
      continue;
    }
    for (const Element* match : matches) {
      const std::size_t start = plistOffset(match->start);
      const std::size_t end = plistOffset(match->end);
      const std::size_t line = lineStart(b, start);
      const std::size_t lineFeed = b.find('\n', end);
      const std::size_t after = lineFeed == std::string_view::npos ? b.size() : lineFeed + 1;
      // Only a value alone on its line takes the line with it.
      if (isBlankRange(b, line, start) && isBlankRange(b, end, after)) {
        edits.add(line, after, {});
      } else {
        edits.add(start, end, {});
      }
    }
  }
  std::string text = edits.apply(b);
  validate(text);
  return text;
}

}  // namespace Kestrel

namespace Kestrel {
namespace {

// The nine element names a value may have; "key" is not among them, so a key in value position
// fails.
bool isPlistValueName(std::string_view name) {
  static constexpr std::string_view names[] = {"dict", "array", "string", "data", "date",
                                               "integer", "real", "true", "false"};
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool allOf(std::string_view text, bool (*accepts)(char)) { return std::all_of(text.begin(), text.end(), accepts); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool isBase64OrBlank(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || isDigit(c) || c == '+' || c == '/' || c == '=' ||
         c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// An optional sign, then decimal digits or "0x" with hex digits: "-0x1F" and "+42" pass, "0x", "+"
// and "1.0" fail.
bool isIntegerForm(std::string_view t) {
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  if (t.starts_with("0x") || t.starts_with("0X")) return t.size() > 2 && allOf(t.substr(2), isHexDigit);
  return !t.empty() && allOf(t, isDigit);
}

// An optional sign, then lower-case nan, inf or infinity, or digits with at most one '.' and a
// digit on at least one side, then an optional exponent of at least one digit: ".5", "5." and
// "1e+3" pass, ".", "1e" and "1.2.3" fail.
bool isRealForm(std::string_view t) {
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) t.remove_prefix(1);
  if (t == "nan" || t == "inf" || t == "infinity") return true;
  const std::size_t exponent = t.find_first_of("eE");
  std::string_view mantissa = t.substr(0, exponent);
  const std::size_t dot = mantissa.find('.');
  const std::string_view whole = mantissa.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  if (!allOf(whole, isDigit) || !allOf(fraction, isDigit)) return false;
  if (exponent == std::string_view::npos) return true;
  std::string_view power = t.substr(exponent + 1);
  if (!power.empty() && (power.front() == '-' || power.front() == '+')) power.remove_prefix(1);
  return !power.empty() && allOf(power, isDigit);
}

// Exactly twenty characters, a digit wherever the shape has 'd' and the same character elsewhere,
// so fractional seconds or a zone offset fail.
bool isDateForm(std::string_view t) {
  static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  if (t.size() != shape.size()) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (shape[i] == 'd' ? !isDigit(t[i]) : t[i] != shape[i]) return false;
  }
  return true;
}

// What libplist lets through but a property list may not hold.
void checkPlistValue(std::string_view b, const InfoPlistEditor::Element& e) {
  if (!isPlistValueName(e.name)) plistFail("the edited Info.plist didn't validate");
  const std::string_view content = b.substr(plistOffset(e.contentStart), plistOffset(e.contentEnd - e.contentStart));
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(content);
  bool fits = true;
  if (e.name == "dict") {
    // A dictionary needs an even number of children, each pair a childless key then a value
    // checked recursively; the value of a bad pair is still checked before the loop stops.
    fits = e.children.size() % 2 == 0;
    for (std::size_t i = 0; fits && i < e.children.size(); i += 2) {
      fits = e.children[i].name == "key" && e.children[i].children.empty();
      checkPlistValue(b, e.children[i + 1]);
    }
  } else if (e.name == "array") {
    for (const InfoPlistEditor::Element& child : e.children) checkPlistValue(b, child);
  } else if (!e.children.empty()) {
    fits = false;
  } else if (e.name == "true" || e.name == "false") {
    // Content is untrimmed here, so even blanks inside "<true> </true>" fail.
    fits = content.empty();
  } else if (e.name == "integer") {
    fits = isIntegerForm(trimmed);
  } else if (e.name == "real") {
    fits = isRealForm(trimmed);
  } else if (e.name == "date") {
    fits = isDateForm(trimmed);
  } else if (e.name == "data") {
    fits = allOf(content, isBase64OrBlank);
  }
  if (!fits) plistFail("the edited Info.plist didn't validate");
}

}  // namespace

void InfoPlistEditor::validate(std::string_view text) {
  plist_t parsed = nullptr;
  // libplist takes a 32-bit length, so the size is capped at UINT32_MAX; its result code is not
  // read, only whether a node came back.
  plist_from_xml(text.data(), static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX)), &parsed);
  if (!parsed) plistFail("the edited Info.plist didn't validate");
  plist_free(parsed);
  // The rescan requires <plist> to hold exactly one element and checks that one down to every
  // leaf.
  const std::vector<Element> document = PlistScanner(text).children(nullptr, 0);
  const auto plist = std::find_if(document.begin(), document.end(), [](const Element& e) { return e.name == "plist"; });
  if (plist == document.end() || plist->children.size() != 1) plistFail("the edited Info.plist didn't validate");
  checkPlistValue(text, plist->children.front());
}

}  // namespace Kestrel
