#pragma once
// A reader for Xcode's project.pbxproj: an old-style property list whose
// nodes remember their byte ranges, so that edits can be planned as byte
// replacements on the original text.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <set>
#include <utility>
#include <vector>

#include "KestrelCore/Install/TextEdits.hpp"

namespace Kestrel {

struct PBXNode;
class PBXArena;

// One array element; `end` lies just past its comma when it has one.
struct PBXElement {
  const PBXNode* value = nullptr;
  std::int64_t end = 0;
};

// One dictionary entry; `end` lies just past its semicolon.
struct PBXEntry {
  std::string key;
  std::int64_t keyStart = 0;
  const PBXNode* value = nullptr;
  std::int64_t end = 0;
};

// Immutable once parsed; owned by the file's arena.
struct PBXNode {
  enum class Kind { string, array, dict };

  Kind kind = Kind::string;
  std::int64_t start = 0;
  std::int64_t end = 0;
  std::string text;                   // string
  std::vector<PBXElement> elements;   // array
  std::vector<PBXEntry> entries;      // dict, in file order, duplicates kept

  // The first entry with this key, in a dictionary.
  const PBXNode* value(std::string_view key) const;
  const PBXEntry* entry(std::string_view key) const;
  // A string's text, or the texts of an array's string elements.
  std::vector<std::string> strings() const;
};

class PBXProjectFile {
 public:
  struct Configuration {
    std::string id;
    std::string name;
    const PBXNode* settings = nullptr;
  };

  struct Target {
    std::string id;
    std::string name;
    std::optional<std::string> productType;
    const PBXNode* node = nullptr;
    std::vector<Configuration> configurations;
  };

  // Throws InstallerError::parse with the message of the first fault.
  explicit PBXProjectFile(std::string text);

  // How many texts the process has parsed so far, failed parses included:
  // for the tests and benchmarks that check a parse is shared, not repeated.
  static std::uint64_t parseCount() noexcept;

  const std::string& text() const { return text_; }
  std::string_view bytes() const { return text_; }
  // The bytes of the text a node spans.
  std::string_view source(const PBXNode& node) const {
    return bytes().substr(static_cast<std::size_t>(node.start), static_cast<std::size_t>(node.end - node.start));
  }
  const PBXNode& root() const { return *root_; }
  const PBXEntry& objectsEntry() const { return objectsEntry_; }
  // A later duplicate id replaces an earlier one here; `objectOrder` keeps both.
  const std::map<std::string, PBXEntry, std::less<>>& objects() const { return objects_; }
  const std::vector<std::string>& objectOrder() const { return objectOrder_; }

  std::optional<std::string> isa(std::string_view id) const;
  std::vector<std::string> objectIDs(std::string_view isaName) const;
  std::optional<std::string> rootObjectID() const;
  const PBXNode* rootObject() const;
  std::vector<Configuration> configurations(const std::optional<std::string>& listID) const;
  // The root project's native targets, in its order.
  std::vector<Target> targets() const;
  // The target's first configuration of that name, else the project's.
  const PBXNode* buildSetting(std::string_view name, const Target& target, std::string_view configuration) const;

  // A build-setting string split into words as the build system does.
  static std::vector<std::string> settingWords(std::string_view text);

  // Editing: each call appends byte edits to `edits` and leaves the file
  // alone, so that everything else stays as Xcode wrote it.
  struct Section {
    std::string name;
    std::size_t beginLine = 0;
    std::size_t endLineStart = 0;
    std::size_t endLineEnd = 0;
  };

  void replace(const PBXNode& node, std::string text, TextEdits& edits) const;
  // The range widened to its whole lines (with one trailing comment) when it
  // stands alone there, else unchanged.
  std::pair<std::size_t, std::size_t> lineRange(std::size_t start, std::size_t end) const;
  void removeLines(std::size_t start, std::size_t end, TextEdits& edits) const;
  std::string entryIndent(const PBXNode& dict) const;
  // At the key's sorted place, never before "isa"; `value` as written.
  void addEntry(const PBXNode& dict, std::string_view key, std::string_view value, TextEdits& edits) const;
  void insertElement(const PBXNode& array, std::string_view element, std::string_view indent, TextEdits& edits) const;
  // The complete object sections, in the order of their End markers.
  std::vector<Section> sectionEnds() const;
  // New objects where Xcode keeps them, one insertion per isa: last in their
  // isa's section, else in a new section before the first section that sorts
  // after it, else in a new section at the end of the objects dictionary.
  // Each text is a whole entry: indentation, id, body and final line feed.
  void addObjects(const std::map<std::string, std::vector<std::string>, std::less<>>& objects,
                  TextEdits& edits) const;

  static std::string arrayText(const std::vector<std::string>& elements, std::string_view indent);
  // Bare when Xcode would write it bare, else quoted with escapes.
  static std::string quoted(std::string_view text);
  // A 24-digit id derived from the seed, not among `taken`.
  static std::string newID(std::string_view seed, const std::set<std::string, std::less<>>& taken);

 private:
  const PBXNode* object(std::string_view id) const;

  std::string text_;
  // Every node of the tree in one place, shared by the file's copies.
  std::shared_ptr<const PBXArena> arena_;
  const PBXNode* root_ = nullptr;
  PBXEntry objectsEntry_;
  std::map<std::string, PBXEntry, std::less<>> objects_;
  std::vector<std::string> objectOrder_;
};

// Whether bytes[start, end) are exactly `pattern`.
bool bytesEqual(std::string_view bytes, std::size_t start, std::size_t end, std::string_view pattern);

}  // namespace Kestrel
