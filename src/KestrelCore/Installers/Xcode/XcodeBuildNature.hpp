#pragma once
// Whether an Xcode build configuration is one the developer builds for
// development, so that the debug-only helper is linked there and nowhere
// else. The answer comes from the configuration's name and from its build
// settings, read the way Xcode layers them: the target's configuration, the
// .xcconfig file it is based on, then the project's configuration of the same
// name and its .xcconfig, with $(inherited) passing on to the next layer.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "KestrelCore/Install/PBXProjectFile.hpp"

namespace Kestrel::XcodeBuildNature {

// Reads a file of the project: a path under the install root, or absolute.
using ReadFile = std::function<std::optional<std::string>(const std::string& path)>;
// Setting name, optionally followed by its "[config=…]" condition, or by
// "[?]" for a condition we cannot evaluate, to its value.
using XcconfigTable = std::map<std::string, std::string, std::less<>>;

// Resolves build settings of one parsed project file for one planning run.
// Each .xcconfig file is read and parsed at most once, so pass the same
// resolver, by reference, to every lookup of the run. The file must outlive it.
class Resolver {
 public:
  // `srcRoot` is the folder that holds the .xcodeproj, relative to the
  // install root ("." at the root); `readFile` is called with it joined to
  // the paths the project names.
  Resolver(const PBXProjectFile& file, std::string srcRoot, ReadFile readFile);

  const PBXProjectFile& file() const { return file_; }
  const std::string& srcRoot() const { return srcRoot_; }
  // Every file already parsed, under the path as it was asked for.
  const std::map<std::string, XcconfigTable, std::less<>>& xcconfigCache() const { return xcconfigCache_; }
  // Object id to the id of the group whose "children" lists it (the later
  // list in file order wins).
  const std::unordered_map<std::string, std::string>& parent() const { return parent_; }

  // The setting's effective text for the target's configuration of that
  // name; none when nothing sets it or it depends on a condition (an SDK, an
  // architecture) that cannot be evaluated here.
  std::optional<std::string> value(std::string_view key, const PBXProjectFile::Target& target,
                                   std::string_view configuration);
  // The table of a .xcconfig file and the files it includes. Includes nest
  // at most five deep below the top file; deeper ones read as empty, and so
  // does every file once a resolver has read a thousand.
  const XcconfigTable& parseXcconfig(const std::string& path, int depth);
  // The path of a file reference, relative to the source root or absolute.
  std::optional<std::string> filePath(std::string_view id) const;
  // Appends what `value` says beside $(inherited) to `carried`; none when it
  // inherits (the lookup goes on), else every carried word joined.
  static std::optional<std::string> dropInherited(std::string_view value, std::vector<std::string>& carried);

 private:
  // The .xcconfig's own answer for one layer: unset, cannot be known, or a text.
  enum class XcconfigAnswer { unset, unknown, text };
  XcconfigAnswer xcconfigValue(std::string_view key, const std::string& id, std::string_view configuration,
                               std::string& out);

  const PBXProjectFile& file_;
  std::string srcRoot_;
  ReadFile readFile_;
  std::map<std::string, XcconfigTable, std::less<>> xcconfigCache_;
  std::unordered_map<std::string, std::string> parent_;
  std::vector<PBXProjectFile::Configuration> projectConfigurations_;
  std::size_t reads_ = 0;
};

// Lower-case words that mark a release configuration or build type.
const std::unordered_set<std::string>& releaseWords();

// A name's lower-case words, split at runs of characters that are neither
// letters nor numbers and at a lower-to-upper case change, followed by each
// pair of neighbours joined: "AdHoc" gives ad, hoc, adhoc.
std::vector<std::string> words(std::string_view name);
// True when no word is in the set, or either is empty.
bool hasNoReleaseWord(const std::vector<std::string>& words, const std::unordered_set<std::string>& set);

// The value without double quotes, trimmed; none when it is none, empty, or
// still refers to a variable.
std::optional<std::string> concreteValue(std::string_view key, const PBXProjectFile::Target& target,
                                         std::string_view configuration, Resolver& resolver);
// Whether a word of the value is DEBUG, DEBUG=… or -DDEBUG.
bool hasDebugCondition(std::string_view key, const PBXProjectFile::Target& target, std::string_view configuration,
                       Resolver& resolver);

// Settings that optimise or validate for release veto any name; then a name
// holding "debug" is debug, one with a release word is not, and any other is
// debug only when its settings say so.
bool isDebug(std::string_view configuration, const PBXProjectFile::Target& target, Resolver& resolver);

}  // namespace Kestrel::XcodeBuildNature
