#pragma once
// Adds keys to an app's XML Info.plist and takes them out again as byte
// edits, so that comments, indentation, key order and entity forms stay.
// Understands only as much XML as a property list needs.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Kestrel {

class InfoPlistEditor {
 public:
  struct Element {
    std::string name;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t contentStart = 0;
    std::int64_t contentEnd = 0;
    std::vector<Element> children;
    bool selfClosing = false;
  };

  struct Entry {
    std::string key;
    const Element* keyElement = nullptr;
    const Element* value = nullptr;
  };

  struct Added {
    std::string text;
    std::vector<std::string> keys;
    std::map<std::string, std::vector<std::string>> arrayValues;
  };

  using StringPairs = std::vector<std::pair<std::string, std::string>>;
  using ArrayPairs = std::vector<std::pair<std::string, std::vector<std::string>>>;

  // Throws InstallerError: unsupported for a file that is no XML property
  // list with a top dictionary, parse for broken markup.
  explicit InfoPlistEditor(std::string text);

  const std::string& bytes() const { return text_; }
  const Element& top() const { return *top_; }
  std::vector<Entry> entries() const;
  const Element* element(std::string_view key) const;

  // Keys already present are left alone, whatever their value.
  Added adding(const StringPairs& strings, const ArrayPairs& arrays) const;
  // Takes out what an install added: a string only while it holds the value
  // written (unless its key is in `removeAnyway`), an array's values, and the
  // array itself only when the install created it and nothing else is in it.
  std::string removing(const StringPairs& strings, const std::vector<std::string>& removeAnyway,
                       const ArrayPairs& arrays, const std::vector<std::string>& createdArrays) const;

  // Throws InstallerError::parse unless the text is a property list.
  static void validate(std::string_view text);

 private:
  std::string text_;
  std::vector<Element> document_;
  const Element* top_ = nullptr;
};

}  // namespace Kestrel
