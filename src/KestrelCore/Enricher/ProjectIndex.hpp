#pragma once
// The words of a developer's project that a UI element can be recognised by
// (accessibility and test identifiers, user-visible strings, type names,
// storyboard object ids and Android resource ids), each with the file and
// line where it stands. Built in memory from the project folder; only the
// entries have a JSON form.
//
// A ProjectIndex is a plain value: one thread builds it, readers use it
// afterwards.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ProjectIndex {
  enum class EntryKind {
    string,        // a user-visible string
    identifier,    // an accessibility or test identifier
    type,          // a type or component name
    storyboardID,  // an Interface Builder object id
    resourceID,    // an Android view id
  };

  struct Entry {
    EntryKind kind = EntryKind::string;
    std::string value;  // exactly as it stands in the file, not trimmed
    std::string file;   // relative to the project folder
    std::int64_t line = 0;  // from 1

    KESTREL_RECORD(Entry)
  };

  // Lower-case extensions, without the dot.
  static constexpr std::array<std::string_view, 17> sourceExtensions = {
      "swift", "m",  "mm", "h",  "storyboard", "xib",  "tsx", "jsx",    "ts",
      "js",    "kt", "java", "xml", "dart",     "vue", "svelte", "html"};
  static constexpr std::array<std::string_view, 7> webExtensions = {"tsx", "jsx", "ts", "js", "vue", "svelte", "html"};
  static constexpr std::array<std::string_view, 5> quoteExtensions = {"tsx", "jsx", "ts", "js", "dart"};
  // Folders never entered (dependencies, build output, tests' snapshots),
  // besides hidden ones and those named "*.xcassets" or "*.framework".
  static constexpr std::array<std::string_view, 9> skippedDirectories = {
      "node_modules", "Pods", "build", "DerivedData", "dist", "Carthage", "vendor", "coverage", "__tests__"};

  // Longer lines (minified code) are skipped; counted in user-perceived
  // characters.
  static constexpr std::size_t maxLineCharacters = 2000;

  // Regular expressions, ICU syntax, case-sensitive. Runs of spaces on both
  // sides of an optional sign are taken whole (possessive, "\s*+"): split
  // every way between the runs, they would make a failed search take time
  // quadratic (or worse) in their length, and no split matches where the
  // whole does not. For every code file:
  static constexpr std::array<std::string_view, 5> identifierPatterns = {
      R"re(accessibilityIdentifier\s*+\(?\s*+=?\s*+"([^"]+)")re",
      R"re(\.accessibilityIdentifier\("([^"]+)"\))re",
      R"re(testID\s*+=\s*+\{?\s*+["']([^"']+)["'])re",
      R"re(testTag\(\s*"([^"]+)"\s*\))re",
      R"re(\.kestrelSource\(|\.kestrelID\("([^"]+)"\))re",
  };
  // After those, for web files:
  static constexpr std::array<std::string_view, 3> webIdentifierPatterns = {
      R"re(\bdata-(?:testid|test-id|test|cy|qa)\s*+=\s*+\{?\s*+["']([^"'{}$]+)["'])re",
      R"re((?<![\w-])id\s*+=\s*+\{?\s*+["']([^"'{}$]+)["'])re",
      R"re(getElementById\(\s*["']([^"']+)["']\s*\))re",
  };
  static constexpr std::string_view modifierCallPattern = R"re(\.accessibilityIdentifier\(([^)]*)\))re";
  static constexpr std::string_view quotedWordPattern = R"re("([^"\\]+)")re";
  static constexpr std::string_view typeDeclarationPattern =
      R"re((?:struct|class|enum|actor|protocol|interface|object)\s+([A-Z][A-Za-z0-9_]*)|)re"
      R"re((?:function|const|let|var|fun)\s+([A-Z][A-Za-z0-9_]*)\s*[=(:<]|)re"
      R"re(@Composable\s+(?:\w+\s+)*fun\s+([A-Z][A-Za-z0-9_]*))re";
  static constexpr std::string_view doubleQuotedPattern = R"re("((?:[^"\\]|\\.){2,160})")re";
  static constexpr std::string_view singleQuotedPattern = R"re('((?:[^'\\]|\\.){2,160})')re";
  static constexpr std::string_view markupTextPattern = R"re(>\s*([^<>{}\n]{2,120}?)\s*<)re";
  static constexpr std::string_view objectIDPattern = R"re(\bid="([A-Za-z0-9]{3}-[A-Za-z0-9]{2}-[A-Za-z0-9]{3})")re";
  static constexpr std::string_view builderAttributePattern =
      R"re(\b(?:text|title|placeholder|identifier|customClass|label)="([^"]{1,160})")re";
  static constexpr std::string_view androidViewIDPattern = R"re(android:id="@\+?id/([A-Za-z0-9_]+)")re";
  static constexpr std::string_view androidTextPattern =
      R"re((?:android:text|android:contentDescription|android:hint|app:title)="([^"@]{1,160})")re";
  static constexpr std::string_view stringResourcePattern =
      R"re(<string name="([A-Za-z0-9_]+)"[^>]*>([^<]{1,200})</string>)re";

  std::string root;
  std::vector<Entry> entries;  // in file order, and within a file in scan order
  std::int64_t fileCount = 0;  // files read by the last build

  ProjectIndex() = default;
  explicit ProjectIndex(std::string root) : root(std::move(root)) {}

  // Replaces the entries with those of at most `maxFiles` source files below
  // the root, none larger than `maxFileBytes`. The folder tree is walked
  // depth first, each folder's entries in name order, so the same files are
  // chosen on every machine; hidden items, the skipped folders and linked
  // folders are not entered. Files are read on all available cores; a file
  // that cannot be read (not a regular file, too large, not UTF-8) does not
  // count and the next one takes its place. Reports nothing.
  void build(std::int64_t maxFiles, std::int64_t maxFileBytes);

  // Appends the entries of one file's text, recorded under `file`; `ext` is
  // its extension in lower case without the dot. Bytes that are not UTF-8
  // read as U+FFFD.
  void add(std::string_view text, std::string_view file, std::string_view ext);

  // The first storyboard object entry whose value is exactly `id`.
  std::optional<Entry> storyboardElement(std::string_view id) const;

  // Every entry, in index order, of one of `kinds` whose value equals the
  // query once both are lower-cased (root locale; canonically equivalent
  // texts are equal).
  std::vector<Entry> lookup(std::string_view query, const std::set<EntryKind>& kinds) const;

  // The form in which lookup() compares values: lower-cased (root locale)
  // and composed.
  static std::string lookupKey(std::string_view value);

  // Whether a string literal is worth indexing as visible text.
  static bool isIndexableString(std::string_view candidate);

 private:
  // add() for text known to be UTF-8.
  void addUTF8(std::string_view text, std::string_view file, std::string_view ext);
};

template <>
struct EnumText<ProjectIndex::EntryKind> {
  static constexpr std::string_view typeName = "EntryKind";
  static constexpr std::array<std::string_view, 5> raw = {"string", "identifier", "type", "storyboardID",
                                                          "resourceID"};
};

}  // namespace Kestrel
