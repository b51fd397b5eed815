/*
 * Decides whether an Xcode build configuration is a debug one, from its name and from the settings
 * it resolves to. Resolver reads settings layer by layer: the target's configuration and then the
 * .xcconfig it is based on, followed by the project's configuration of the same name and then that
 * configuration's .xcconfig. $(inherited) passes the lookup on to the next layer. The constructor
 * builds a child-to-group map that filePath walks to find an .xcconfig's path. parseXcconfig
 * caches each parsed file and counts reads against a per-resolver budget. isDebug combines
 * concreteValue, hasDebugCondition and the name's words, so one Resolver should serve every call
 * of a run.
 */
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"

#include <fnmatch.h>

#include <algorithm>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::XcodeBuildNature {
namespace {

// Includes nest at most this deep below the top file.
constexpr int maxIncludeDepth = 5;
// Files read per resolver. Include paths are not normalised, so a file that
// includes itself under several spellings ("./x", "../Config/x") reaches a
// new path at every level: without a bound, a dozen such lines make hundreds
// of thousands of reads within the depth limit. Real projects read a few.
constexpr std::size_t maxXcconfigReads = 1000;
// The reference and its enclosing groups; a deeper or cyclic group table ends.
constexpr int maxGroupWalk = 40;

std::string_view natureStringEntry(const PBXNode* node, std::string_view key) {
  // Gives an empty view when the node is not a dictionary, lacks the key, or holds something other
  // than a string there.
  const PBXNode* value = node != nullptr && node->kind == PBXNode::Kind::dict ? node->value(key) : nullptr;
  return value != nullptr && value->kind == PBXNode::Kind::string ? std::string_view(value->text) : std::string_view();
}

const PBXNode* natureStringNode(const PBXNode* node, std::string_view key) {
  const PBXNode* value = node != nullptr && node->kind == PBXNode::Kind::dict ? node->value(key) : nullptr;
  return value != nullptr && value->kind == PBXNode::Kind::string ? value : nullptr;
}

// Joins with one space and trims nothing, so empty words leave extra blanks; joinedWords trims
// only the two ends.
std::string spaceJoined(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  return joined;
}

std::string joinedWords(const std::vector<std::string>& words) {
  return std::string(trimmedSpacesAndTabs(spaceJoined(words)));
}

void removeAll(std::string& text, std::string_view what) {
  // Searching resumes at the erase point, so every occurrence is removed in one pass from left to
  // right.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// The folder an include is relative to: "." for a bare name, "/" for a file
// at the top of the disk.
std::string includeFolder(std::string_view path) {
  // "Base.xcconfig" gives ".", "/Base.xcconfig" gives "/", and "Config/Base.xcconfig" gives
  // "Config".
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

// Stores one "name[condition] = value" line of an .xcconfig file.
void storeXcconfigLine(std::string_view line, XcconfigTable& table) {
  std::size_t split = std::string_view::npos;
  int depth = 0;
  // The split is at the first '=' outside brackets, so in "FOO[config=Debug] = x" the '=' inside
  // the condition is skipped.
  for (std::size_t i = 0; i < line.size() && split == std::string_view::npos; ++i) {
    if (line[i] == '[') {
      ++depth;
    } else if (line[i] == ']') {
      // A stray ']' cannot drive the depth below zero.
      depth = depth > 0 ? depth - 1 : 0;
    } else if (line[i] == '=' && depth == 0) {
      split = i;
    }
  }
  if (split == std::string_view::npos) return;
  const std::string_view keyPart = trimmedSpacesAndTabs(line.substr(0, split));
  std::string_view value = line.substr(split + 1);
  // Anything from "//" onward is dropped as a comment before trimming.
  value = trimmedSpacesAndTabs(value.substr(0, value.find("//")));
  const std::size_t bracket = keyPart.find('[');
  if (bracket == std::string_view::npos) {
    table.insert_or_assign(std::string(keyPart), std::string(value));
    return;
  }
  const std::string name(trimmedSpacesAndTabs(keyPart.substr(0, bracket)));
  std::string condition(keyPart.substr(bracket));
  std::erase(condition, ' ');
  // Only a single [config=...] condition is kept, under a key such as "FOO[config=Debug]". Any
  // other condition, such as [sdk=iphoneos*] or two bracket groups, stores "FOO[?]" with no value,
  // which xcconfigValue reports as unknown. Later lines overwrite earlier ones with the same key.
  if (condition.starts_with("[config=") && condition.ends_with("]") &&
      std::count(condition.begin(), condition.end(), '[') == 1) {
    table.insert_or_assign(name + condition, std::string(value));
  } else {
    table.insert_or_assign(name + "[?]", std::string());
  }
}

struct CharacterClass {
  bool letter = false;
  bool number = false;
  bool upper = false;
  bool lower = false;
};

CharacterClass classOf(char32_t c) {
  // ASCII is classified directly. Other code points use their Unicode general category, so a
  // titlecase letter (Lt) counts as a letter but as neither upper nor lower case.
  if (c < 0x80) {
    const bool upper = c >= 'A' && c <= 'Z';
    const bool lower = c >= 'a' && c <= 'z';
    return {upper || lower, c >= '0' && c <= '9', upper, lower};
  }
  using G = UnicodeText::GeneralCategory;
  const G category = UnicodeText::generalCategory(c);
  const bool letter = category == G::Lu || category == G::Ll || category == G::Lt || category == G::Lm ||
                      category == G::Lo;
  const bool number = category == G::Nd || category == G::Nl || category == G::No;
  return {letter, number, category == G::Lu, category == G::Ll};
}

std::string lowerWord(std::string_view word) {
  if (!UnicodeText::isASCII(word)) return UnicodeText::lowercased(word);
  std::string lower(word);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace

Resolver::Resolver(const PBXProjectFile& file, std::string srcRoot, ReadFile readFile)
    : file_(file), srcRoot_(std::move(srcRoot)), readFile_(std::move(readFile)) {
  // Maps each string id listed in any object's "children" array to that object's key, which lets
  // filePath climb from a file reference through its groups.
  for (const PBXEntry& object : file_.objectsEntry().value->entries) {
    const PBXNode* children = object.value->kind == PBXNode::Kind::dict ? object.value->value("children") : nullptr;
    if (children == nullptr || children->kind != PBXNode::Kind::array) continue;
    for (const PBXElement& child : children->elements) {
      if (child.value->kind == PBXNode::Kind::string) parent_.insert_or_assign(child.value->text, object.key);
    }
  }
  // The project-level configurations come from the root object's list; value uses them as the
  // outer layer.
  if (const PBXNode* list = natureStringNode(file_.rootObject(), "buildConfigurationList")) {
    projectConfigurations_ = file_.configurations(list->text);
  }
}

std::optional<std::string> Resolver::dropInherited(std::string_view value, std::vector<std::string>& carried) {
  // Example: the target says "$(inherited) -ObjC", which leaves " -ObjC" and inherits, so the
  // result is none. The project then says "-lz", giving "-ObjC -lz". Carried words always keep the
  // innermost layer first, wherever $(inherited) stood.
  std::string rest(value);
  removeAll(rest, "$(inherited)");
  removeAll(rest, "${inherited}");
  const bool inherits = rest.size() != value.size();
  carried.push_back(std::move(rest));
  if (inherits) return std::nullopt;
  return joinedWords(carried);
}

Resolver::XcconfigAnswer Resolver::xcconfigValue(std::string_view key, const std::string& id,
                                                 std::string_view configuration, std::string& out) {
  const auto object = file_.objects().find(id);
  // A layer with no baseConfigurationReference, or with a path that cannot be built, has no
  // .xcconfig answer.
  const PBXNode* reference =
      object == file_.objects().end() ? nullptr : natureStringNode(object->second.value, "baseConfigurationReference");
  if (reference == nullptr) return XcconfigAnswer::unset;
  const std::optional<std::string> path = filePath(reference->text);
  if (!path) return XcconfigAnswer::unset;
  const XcconfigTable& table = parseXcconfig(*path, 0);
  const std::string name(key);
  // One unevaluable condition on the key makes the whole answer unknown, even when a plain value
  // exists.
  if (table.contains(name + "[?]")) return XcconfigAnswer::unknown;
  // The most specific matching "[config=…]": an exact name, then any other
  // pattern, then "*"; the longer pattern, then the one sorting first.
  const std::string prefix = name + "[config=";
  const std::string configurationText(configuration);
  const std::string* best = nullptr;
  int bestRank = 0;
  std::size_t bestLength = 0;
  // Keys are ordered, so starting at lower_bound of the prefix visits exactly the conditioned
  // entries of this key.
  for (auto it = table.lower_bound(prefix); it != table.end() && it->first.starts_with(prefix); ++it) {
    if (!it->first.ends_with("]")) continue;
    const std::string pattern = it->first.substr(prefix.size(), it->first.size() - prefix.size() - 1);
    if (fnmatch(pattern.c_str(), configurationText.c_str(), 0) != 0) continue;
    // For configuration "Debug" with patterns "*", "D*", "Deb*" and "Debug", the exact "Debug"
    // ranks 3 and wins. Without it, "Deb*" beats "D*" by length, and "*" is taken only when
    // nothing else matches.
    const int rank = pattern == configuration ? 3 : pattern == "*" ? 1 : 2;
    // Keys ascend, so at equal rank and length the first seen sorts first.
    if (rank > bestRank || (rank == bestRank && pattern.size() > bestLength)) {
      best = &it->second;
      bestRank = rank;
      bestLength = pattern.size();
    }
  }
  // With no matching condition, the unconditioned value is the answer, if there is one.
  if (best == nullptr) {
    const auto plain = table.find(name);
    if (plain == table.end()) return XcconfigAnswer::unset;
    best = &plain->second;
  }
  out = *best;
  return XcconfigAnswer::text;
}

std::optional<std::string> Resolver::value(std::string_view key, const PBXProjectFile::Target& target,
                                           std::string_view configuration) {
  const auto named = [&](const std::vector<PBXProjectFile::Configuration>& list) -> const PBXProjectFile::Configuration* {
    for (const PBXProjectFile::Configuration& c : list) {
      if (c.name == configuration) return &c;
    }
    return nullptr;
  };
  std::vector<std::string> carried;
  // The target's layer comes before the project's. A layer with no configuration of this name is
  // passed over.
  for (const PBXProjectFile::Configuration* layer : {named(target.configurations), named(projectConfigurations_)}) {
    if (layer == nullptr) continue;
    const PBXNode* own = layer->settings != nullptr ? layer->settings->value(key) : nullptr;
    if (own != nullptr) {
      // The configuration's own setting is read before its .xcconfig; the .xcconfig is consulted
      // only when the own value inherits or is missing.
      if (auto final = dropInherited(spaceJoined(own->strings()), carried)) return final;
    }
    std::string taken;
    switch (xcconfigValue(key, layer->id, configuration, taken)) {
      case XcconfigAnswer::unset: break;
      // One unknown layer makes the whole value unknown rather than a guess.
      case XcconfigAnswer::unknown: return std::nullopt;
      case XcconfigAnswer::text:
        if (auto final = dropInherited(taken, carried)) return final;
        break;
    }
  }
  // Every layer found inherited, so what was carried is the answer; if no layer set the key, there
  // is none.
  if (carried.empty()) return std::nullopt;
  return joinedWords(carried);
}

const XcconfigTable& Resolver::parseXcconfig(const std::string& path, int depth) {
  if (const auto cached = xcconfigCache_.find(path); cached != xcconfigCache_.end()) return cached->second;
  // Not cached: a shallower include may still reach this file in full.
  static const XcconfigTable cutShort;
  // The limited case gives a shared empty table and is not cached, so a later call at a smaller
  // depth can still parse the file.
  if (depth > maxIncludeDepth || reads_ >= maxXcconfigReads) return cutShort;
  // The read is counted before reading, so a file that cannot be read still uses up one read. Its
  // empty table is cached.
  ++reads_;
  XcconfigTable table;
  if (const std::optional<std::string> text = readFile_(InstallerPath::join(srcRoot_, path))) {
    std::string_view rest = *text;
    while (!rest.empty()) {
      const std::size_t lineFeed = rest.find('\n');
      const std::string_view line = trimmedSpacesAndTabs(rest.substr(0, lineFeed));
      rest = lineFeed == std::string_view::npos ? std::string_view() : rest.substr(lineFeed + 1);
      // The quoted path is taken from any line that starts with "#include"; a line with no closing
      // quote is skipped.
      if (line.starts_with("#include")) {
        const std::size_t open = line.find('"');
        const std::size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close == std::string_view::npos) continue;
        const std::string included =
            InstallerPath::join(includeFolder(path), line.substr(open + 1, close - open - 1));
        // The included values are merged at the point of the include, so lines after it override
        // them and they override lines before it. The path is relative to the including file's
        // folder: "Config/Base.xcconfig" including "Shared.xcconfig" reads
        // "Config/Shared.xcconfig".
        for (const auto& [key, value] : parseXcconfig(included, depth + 1)) table.insert_or_assign(key, value);
      } else if (!line.empty() && !line.starts_with("//")) {
        storeXcconfigLine(line, table);
      }
    }
  }
  return xcconfigCache_.insert_or_assign(path, std::move(table)).first->second;
}

std::optional<std::string> Resolver::filePath(std::string_view id) const {
  std::vector<std::string_view> parts;  // innermost first
  const auto joined = [&](std::optional<std::string_view> head) {
    std::string path(head.value_or(""));
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      if (head || part != parts.rbegin()) path += '/';
      path += *part;
    }
    return path;
  };
  std::string current(id);
  for (int visited = 0; visited < maxGroupWalk; ++visited) {
    const auto object = file_.objects().find(current);
    if (object == file_.objects().end()) break;
    const PBXNode* node = object->second.value;
    const PBXNode* tree = natureStringNode(node, "sourceTree");
    // A node without sourceTree counts as group-relative.
    const std::string_view sourceTree = tree != nullptr ? std::string_view(tree->text) : "<group>";
    const std::string_view path = natureStringEntry(node, "path");
    // For example, a group with path "/opt/cfg" at "<absolute>" and a child "a.xcconfig" give
    // "/opt/cfg/a.xcconfig", while an empty absolute path gives "/a.xcconfig".
    if (sourceTree == "<absolute>") {
      // The path leads even when empty, so parts under an empty absolute
      // path start at "/"; then every "//" is written once, left to right.
      const std::string whole = joined(path);
      std::string single;
      for (std::size_t i = 0; i < whole.size(); ++i) {
        single += whole[i];
        if (whole[i] == '/' && i + 1 < whole.size() && whole[i + 1] == '/') ++i;
      }
      return single;
    }
    if (!path.empty()) parts.push_back(path);
    // A SOURCE_ROOT node ends the walk, and so does a node with no parent group; the parts
    // collected so far form a path relative to the source root.
    if (sourceTree == "SOURCE_ROOT" || sourceTree == "SRCROOT") break;
    const auto up = parent_.find(current);
    if (up == parent_.end()) break;
    current = up->second;
  }
  if (parts.empty()) return std::nullopt;
  // Parts join from the outermost with no leading slash: "Config" above "Debug.xcconfig" gives
  // "Config/Debug.xcconfig".
  return joined(std::nullopt);
}

const std::unordered_set<std::string>& releaseWords() {
  static const std::unordered_set<std::string> set = {"release", "appstore", "store",  "production", "prod",
                                                      "distribution", "adhoc", "testflight", "archive", "live"};
  return set;
}

std::vector<std::string> words(std::string_view name) {
  std::vector<std::string> list;
  std::string current;
  bool previousLower = false;
  const auto finish = [&] {
    if (!current.empty()) list.push_back(lowerWord(current));
    current.clear();
    previousLower = false;
  };
  // "ReleaseQA" gives release and qa, then releaseqa. "QARelease" stays one word, qarelease,
  // because only an upper-case letter after a lower-case one starts a new word. "App Store" gives
  // app, store and appstore.
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t start = at;
    const CharacterClass c = classOf(UnicodeText::nextCodePoint(name, at));
    if (!c.letter && !c.number) {
      finish();
      continue;
    }
    if (c.upper && previousLower) finish();
    current.append(name.substr(start, at - start));
    // A digit or an uncased letter clears previousLower, so "v2Debug" is not split before the D.
    previousLower = c.lower;
  }
  finish();
  const std::size_t count = list.size();
  // Only neighbouring pairs are appended, after every single word, so a release word written as
  // two parts such as "Ad Hoc" still matches.
  for (std::size_t i = 0; i + 1 < count; ++i) list.push_back(list[i] + list[i + 1]);
  return list;
}

bool hasNoReleaseWord(const std::vector<std::string>& words, const std::unordered_set<std::string>& set) {
  for (const std::string& word : words) {
    if (set.contains(word)) return false;
  }
  return true;
}

std::optional<std::string> concreteValue(std::string_view key, const PBXProjectFile::Target& target,
                                         std::string_view configuration, Resolver& resolver) {
  std::optional<std::string> value = resolver.value(key, target, configuration);
  if (!value) return std::nullopt;
  // Quotes are removed wherever they occur, not only at the ends.
  std::erase(*value, '"');
  std::string concrete(trimmedSpacesAndTabs(*value));
  if (concrete.empty() || concrete.find("$(") != std::string::npos || concrete.find("${") != std::string::npos) {
    return std::nullopt;
  }
  return concrete;
}

bool hasDebugCondition(std::string_view key, const PBXProjectFile::Target& target, std::string_view configuration,
                       Resolver& resolver) {
  const std::optional<std::string> value = resolver.value(key, target, configuration);
  if (!value) return false;
  for (const std::string& word : PBXProjectFile::settingWords(*value)) {
    // Matches the word DEBUG, DEBUG=1 and -DDEBUG, but not DEBUG_MODE.
    if (word == "DEBUG" || word.starts_with("DEBUG=") || word == "-DDEBUG") return true;
  }
  return false;
}

bool isDebug(std::string_view configuration, const PBXProjectFile::Target& target, Resolver& resolver) {
  const std::optional<std::string> swift = concreteValue("SWIFT_OPTIMIZATION_LEVEL", target, configuration, resolver);
  const std::optional<std::string> gcc = concreteValue("GCC_OPTIMIZATION_LEVEL", target, configuration, resolver);
  const std::optional<std::string> validate = concreteValue("VALIDATE_PRODUCT", target, configuration, resolver);
  // A release-like setting vetoes even a name that holds "debug": VALIDATE_PRODUCT=YES, any Swift
  // level other than -Onone, or any GCC level other than 0. An unresolved setting vetoes nothing.
  if (validate == "YES") return false;
  if (swift && *swift != "-Onone") return false;
  if (gcc && *gcc != "0") return false;
  // The test runs on the lower-cased whole name, so "MyDEBUGBuild" is debug here before any
  // release word is checked.
  if (UnicodeText::lowercased(configuration).find("debug") != std::string::npos) return true;
  if (!hasNoReleaseWord(words(configuration), releaseWords())) return false;
  // For example, "Staging" with -Onone is debug, while "Release" with -Onone is not, because its
  // release word returned false above.
  if (swift == "-Onone" || gcc == "0") return true;
  return hasDebugCondition("SWIFT_ACTIVE_COMPILATION_CONDITIONS", target, configuration, resolver) ||
         hasDebugCondition("GCC_PREPROCESSOR_DEFINITIONS", target, configuration, resolver);
}

}  // namespace Kestrel::XcodeBuildNature
