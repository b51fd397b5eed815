#pragma once
// A reader for Xcode's project.pbxproj: an old-style property list whose
// nodes remember their byte ranges, so that edits can be planned as byte
// replacements on the original text.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel {

struct PBXNode;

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

  const std::string& text() const { return text_; }
  std::string_view bytes() const { return text_; }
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

 private:
  const PBXNode* object(std::string_view id) const;

  std::string text_;
  // Every node of the tree in one place, shared by the file's copies.
  std::shared_ptr<const std::deque<PBXNode>> arena_;
  const PBXNode* root_ = nullptr;
  PBXEntry objectsEntry_;
  std::map<std::string, PBXEntry, std::less<>> objects_;
  std::vector<std::string> objectOrder_;
};

// Whether bytes[start, end) are exactly `pattern`.
bool bytesEqual(std::string_view bytes, std::size_t start, std::size_t end, std::string_view pattern);

}  // namespace kestrel
