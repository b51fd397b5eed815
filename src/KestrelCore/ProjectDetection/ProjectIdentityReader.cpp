/*
 * Works out which iOS bundle identifiers and Android package names a project builds by reading its
 * files as text, without running anything. read() picks its sources from the detected project:
 * readXcode for the Xcode project file, JSON and regex reads for Expo's config files, readGradle
 * for the app module's script, and the manifest as a last resort. Regex matchers are compiled once
 * for the process and kept per thread, and identityCaptures collects capture group 1 from each
 * match. Xcode results are assigned first, and every later source appends to them.
 */
#include "KestrelCore/ProjectDetection/ProjectIdentityReader.hpp"

#include <algorithm>
#include <array>
#include <memory>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::ProjectIdentityReader {
namespace {

// These values index the source array in identityMatcher, so their order must follow it.
enum IdentityPattern : std::size_t {
  configBundleIdentifier,
  configPackage,
  manifestPackage,
  gradleApplicationId,
  gradleSuffix,
  gradleNamespace,
};

icu::RegexMatcher& identityMatcher(IdentityPattern pattern) {
  // Compiled once and shared; the matchers below are per thread because a RegexMatcher holds
  // search state and cannot serve two threads at once.
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 6>{
      R"(bundleIdentifier\s*:\s*['"]([A-Za-z0-9_.\-]+)['"])",
      R"(\bpackage\s*:\s*['"]([A-Za-z0-9_.\-]+)['"])",
      R"re(\bpackage\s*=\s*"([A-Za-z0-9_.\-]+)")re",
      // The spaces around an optional "=" taken whole (possessive): split
      // every way between the two runs, they would make a failed search
      // take time quadratic in their length, and no split matches where
      // the whole does not.
      R"(applicationId\s*+=?\s*+["']([A-Za-z0-9_.\-]+)["'])",
      R"(applicationIdSuffix\s*+=?\s*+["']([A-Za-z0-9_.\-]+)["'])",
      R"(namespace\s*+=?\s*+["']([A-Za-z0-9_.\-]+)["'])",
  });
  thread_local CompiledPatterns::Matchers matchers(set);
  return matchers[pattern];
}

// Matches whose group 1 is absent add nothing; with firstOnly the search ends at the first group
// found, so at most one string is returned.
std::vector<std::string> identityCaptures(icu::RegexMatcher& matcher, std::string_view text, bool firstOnly,
                                          std::int32_t timeLimit) {
  std::vector<std::string> found;
  UTF8PatternSearch search(matcher, text, timeLimit);
  while (search.next()) {
    if (const auto group = search.group(1)) {
      found.emplace_back(*group);
      if (firstOnly) break;
    }
  }
  return found;
}

std::vector<std::string> identityCaptures(IdentityPattern pattern, std::string_view text, bool firstOnly = false) {
  // The identity patterns read a text in one pass: no time limit, which
  // would end a long file early.
  return identityCaptures(identityMatcher(pattern), text, firstOnly, 0);
}

// A linear scan keeps the list free of duplicates while preserving the order in which identities
// were first seen.
void appendNew(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

// Yields null rather than throwing when the key is missing or holds something other than an
// object.
const nlohmann::json* objectMember(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_object() ? &*found : nullptr;
}

const std::string* nonEmptyString(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string() || found->get_ref<const std::string&>().empty()) return nullptr;
  return &found->get_ref<const std::string&>();
}

// Malformed JSON or a top level that is not an object adds nothing. Keys are read under "expo"
// when that is an object, and from the top level otherwise.
void readExpoAppJSON(const std::string& text, AppIdentity& identity) {
  nlohmann::json top;
  try {
    top = UntypedJSON::parse(text);
  } catch (const std::exception&) {
    return;
  }
  if (!top.is_object()) return;
  const nlohmann::json* expo = objectMember(top, "expo");
  const nlohmann::json& config = expo ? *expo : top;
  if (const nlohmann::json* ios = objectMember(config, "ios")) {
    if (const std::string* id = nonEmptyString(*ios, "bundleIdentifier")) appendNew(identity.iosIDs, *id);
  }
  if (const nlohmann::json* android = objectMember(config, "android")) {
    if (const std::string* id = nonEmptyString(*android, "package")) {
      // The package goes first in androidIDs, ahead of any found before it.
      identity.androidIDs.insert(identity.androidIDs.begin(), *id);
    }
  }
}

// A setting's string value when it names no further variable.
std::optional<std::string> plainSetting(const PBXProjectFile& file, std::string_view name,
                                        const PBXProjectFile::Target& target, std::string_view configuration) {
  // Gives nothing for a missing or non-string setting, or for one that still holds a "$("
  // reference.
  const PBXNode* node = file.buildSetting(name, target, configuration);
  if (node == nullptr || node->kind != PBXNode::Kind::string) return std::nullopt;
  if (node->text.find("$(") != std::string::npos) return std::nullopt;
  return node->text;
}

struct ResolvedIdentifier {
  std::string text;
  bool pattern = false;
};

// Replaces each "$(…)" from the left, using the name before any ":" and ignoring modifiers. Spaces
// in a value become "-", and an unresolved reference becomes "*" and marks the result as a
// pattern. For example, "com.acme.$(PRODUCT_NAME:rfc1034identifier)" with product "My App" gives
// "com.acme.My-App", while "$(UNKNOWN)" gives "com.acme.*".
ResolvedIdentifier resolveIdentifier(std::string text, const PBXProjectFile& file,
                                     const PBXProjectFile::Target& target, std::string_view configuration) {
  bool pattern = false;
  int substitutions = 0;
  for (;;) {
    const std::size_t open = text.find("$(");
    if (open == std::string::npos) break;
    const std::size_t close = text.find(')', open + 2);
    // A "$(" with no closing ")" ends the loop and stays in the text as it is.
    if (close == std::string::npos) break;
    const std::string_view inside = std::string_view(text).substr(open + 2, close - open - 2);
    const std::string variable(inside.substr(0, inside.find(':')));
    std::optional<std::string> value;
    // Once the limit is reached, every remaining reference becomes "*" without a lookup, so the
    // loop still ends.
    if (substitutions < maxSubstitutions) {
      if (variable == "TARGET_NAME") {
        value = target.name;
      } else if (variable == "PRODUCT_NAME") {
        value = plainSetting(file, "PRODUCT_NAME", target, configuration).value_or(target.name);
      } else {
        value = plainSetting(file, variable, target, configuration);
      }
      // A target named after a reference would bring it back on every pass.
      if (value && value->find("$(") != std::string::npos) value.reset();
    }
    ++substitutions;
    std::string replacement = "*";
    if (value) {
      replacement = std::move(*value);
      std::replace(replacement.begin(), replacement.end(), ' ', '-');
    } else {
      pattern = true;
    }
    text.replace(open, close - open + 1, replacement);
  }
  return {std::move(text), pattern};
}

}  // namespace

// The caller's pattern is compiled on every call, and any compile or matcher failure yields an
// empty list.
std::vector<std::string> captures(std::string_view text, std::string_view pattern) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size()))), 0,
      where, status));
  if (U_FAILURE(status) || !compiled) return {};
  std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
  if (U_FAILURE(status) || !matcher) return {};
  // A caller's pattern may backtrack without end on some text.
  return identityCaptures(*matcher, text, false, UTF8PatternSearch::projectFileTimeLimit);
}

// Text that will not parse as a project file yields empty lists. Only iOS app targets are read,
// once per build configuration. A result containing a "*" goes to patterns, the rest to ids, each
// without duplicates.
XcodeIdentities readXcode(const std::string& projectFileText) {
  XcodeIdentities result;
  std::optional<PBXProjectFile> file;
  try {
    file.emplace(projectFileText);
  } catch (const std::exception&) {
    return result;
  }
  for (const PBXProjectFile::Target& target : file->targets()) {
    if (!XcodeInstaller::isIOSAppTarget(target, *file)) continue;
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      const PBXNode* setting = file->buildSetting("PRODUCT_BUNDLE_IDENTIFIER", target, configuration.name);
      if (setting == nullptr || setting->kind != PBXNode::Kind::string || setting->text.empty()) continue;
      ResolvedIdentifier resolved = resolveIdentifier(setting->text, *file, target, configuration.name);
      appendNew(resolved.pattern ? result.patterns : result.ids, resolved.text);
    }
  }
  return result;
}

// compose is true when "compose" appears anywhere in the script, even in a comment. Each
// applicationId is listed, followed by that id joined with each suffix, adding a "." when the
// suffix lacks one: "com.a" with "debug" gives "com.a.debug".
GradleIdentities readGradle(std::string_view script) {
  GradleIdentities result;
  result.compose = script.find("compose") != std::string_view::npos;
  const std::vector<std::string> ids = identityCaptures(gradleApplicationId, script);
  const std::vector<std::string> suffixes = identityCaptures(gradleSuffix, script);
  for (const std::string& id : ids) {
    result.ids.push_back(id);
    for (const std::string& suffix : suffixes) {
      result.ids.push_back(id + (suffix.starts_with('.') ? "" : ".") + suffix);
    }
  }
  // A namespace is used only when no applicationId was found.
  if (result.ids.empty()) result.ids = identityCaptures(gradleNamespace, script);
  return result;
}

// Missing files add nothing. The steps run in this order because the Xcode step assigns its lists
// while the others append.
AppIdentity read(const DetectedProject& project, const std::string& root, const InstallerFileSystem& fs) {
  AppIdentity identity;
  if (project.xcodeProject) {
    const std::string projectFolder = InstallerPath::join(root, *project.xcodeProject);
    if (const auto text = fs.read(InstallerPath::join(projectFolder, "project.pbxproj"))) {
      XcodeIdentities xcode = readXcode(*text);
      // Assigned outright, so this must run before any step that appends iOS identities.
      identity.iosIDs = std::move(xcode.ids);
      identity.iosPatterns = std::move(xcode.patterns);
    }
  }
  if (project.kind == DetectedProject::Kind::reactNative || project.kind == DetectedProject::Kind::expo) {
    const std::string directory = InstallerPath::join(root, project.directory);
    // app.json is read before the config files, and only the first match of each pattern is taken
    // from each config file.
    if (const auto text = fs.read(InstallerPath::join(directory, "app.json"))) readExpoAppJSON(*text, identity);
    for (const char* name : {"app.config.js", "app.config.ts"}) {
      const auto text = fs.read(InstallerPath::join(directory, name));
      if (!text) continue;
      for (const std::string& id : identityCaptures(configBundleIdentifier, *text, true)) appendNew(identity.iosIDs, id);
      for (const std::string& id : identityCaptures(configPackage, *text, true)) appendNew(identity.androidIDs, id);
    }
  }
  if (project.androidProject) {
    const std::string androidFolder = InstallerPath::join(root, *project.androidProject);
    const std::string module = project.androidModule.value_or("app");
    // The Kotlin script is tried first, and the first script that can be read is the only one
    // used.
    for (const char* name : {"/build.gradle.kts", "/build.gradle"}) {
      const auto script = fs.read(InstallerPath::join(androidFolder, module + name));
      if (!script) continue;
      const GradleIdentities gradle = readGradle(*script);
      for (const std::string& id : gradle.ids) appendNew(identity.androidIDs, id);
      identity.androidCompose = gradle.compose;
      break;
    }
    // The manifest is consulted only when no source, Expo ones included, gave an Android identity.
    if (identity.androidIDs.empty()) {
      if (const auto manifest = fs.read(InstallerPath::join(androidFolder, module + "/src/main/AndroidManifest.xml"))) {
        identity.androidIDs = identityCaptures(manifestPackage, *manifest, true);
      }
    }
  }
  return identity;
}

}  // namespace Kestrel::ProjectIdentityReader
