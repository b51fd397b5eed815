// The react-native.config.js entry that links the helper's iOS pod into
// every debug configuration of the app, since autolinking knows only the
// one named "Debug", and its removal.
#include <algorithm>
#include <array>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeText.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

using Installer = ReactNativeInstaller;

// These are indices into `configPatterns`, so their order must follow the array's order.
enum ConfigPattern : std::size_t { exportsLine, dependenciesWord, entryLines, commentAndEmptyBlock, commentLine };

// This text is written into the entry and is also spelled out literally in the last two patterns
// below. Removal finds the entry through those patterns, so all three must change together.
constexpr std::string_view addedComment = "Added by QUIBO: links its iOS helper";

// The patterns are compiled once for the process. `entryLines` takes the package line, lazily the
// six-space lines after it, up to the first four-space `},`. `commentAndEmptyBlock` matches the
// comment and `dependencies` lines left once the entry's own lines are gone.
const CompiledPatterns& configPatterns() {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 5>{
      R"((?m)^module\.exports\s*=\s*\{[ \t]*\n)",
      R"(\bdependencies\b)",
      // The entry's own lines: the package line, lines indented by six, and
      // its closing line.
      R"((?m)^    'quibo\-react\-native': \{\n(?:      [^\n]*\n)*?    \},\n)",
      R"((?m)^  // Added by QUIBO: links its iOS helper[^\n]*\n  dependencies: \{\n  \},\n)",
      R"((?m)^  // Added by QUIBO: links its iOS helper[^\n]*\n)",
  });
  return set;
}

// Each thread has its own matchers, because an ICU `RegexMatcher` keeps its match state.
icu::RegexMatcher& configMatcher(ConfigPattern which) {
  thread_local CompiledPatterns::Matchers matchers(configPatterns());
  return matchers[which];
}

// A configuration name as a single-quoted JavaScript string. The names come
// from the project file, so a line break or a line or paragraph separator is
// escaped too: left as it is, it would end the string and make the rest of
// the name code that Node runs.
std::string quotedName(std::string_view name) {
  // A name such as `Debug's` becomes `'Debug\'s'`. A line or paragraph separator is three UTF-8
  // bytes, so `i` is moved two more to step over it.
  std::string quoted = "'";
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '\\') {
      quoted += "\\\\";
    } else if (c == '\'') {
      quoted += "\\'";
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\r') {
      quoted += "\\r";
    } else if (name.substr(i, 3) == "\u2028" || name.substr(i, 3) == "\u2029") {
      quoted += name.substr(i, 3) == "\u2028" ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Quoted names go into the JavaScript array. Plain names are used in messages shown to the
// developer.
std::string joinedNames(const std::vector<std::string>& names, bool quoted) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += quoted ? quotedName(name) : name;
  }
  return joined;
}

// The offsets are bytes into the searched text, used directly with `erase`.
struct Found {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The first match, when the search ran to its end.
std::optional<Found> firstMatch(icu::RegexMatcher& matcher, std::string_view text) {
  UTF8PatternSearch search(matcher, text, UTF8PatternSearch::projectFileTimeLimit);
  if (!search.next()) return std::nullopt;
  return Found{search.begin(), search.end()};
}

}  // namespace

// This overload is for one-off callers and uses a cache that lives only for the call.
std::vector<std::string> ReactNativeInstaller::debugConfigurations(std::string_view xcodeProject,
                                                                   std::string_view pbxproj,
                                                                   const ReadFile& readFile) {
  PBXProjectCache projects;
  return debugConfigurations(xcodeProject, pbxproj, readFile, projects);
}

std::vector<std::string> ReactNativeInstaller::debugConfigurations(std::string_view xcodeProject,
                                                                   std::string_view pbxproj, const ReadFile& readFile,
                                                                   PBXProjectCache& projects) {
  // A project file that fails to parse yields no names, which `configEntry` treats as nothing to
  // do.
  const PBXProjectFile* file = nullptr;
  try {
    file = &projects.parsed(pbxproj);
  } catch (const InstallerError&) {
    return {};
  }
  XcodeBuildNature::Resolver resolver(*file, XcodeInstaller::projectFolder(xcodeProject), readFile);
  std::vector<std::string> names;
  // Only iOS app targets are looked at. A name shared by several targets, such as "Debug" in two
  // of them, is listed once, in first-seen order.
  for (const PBXProjectFile::Target& target : file->targets()) {
    if (!XcodeInstaller::isIOSAppTarget(target, *file)) continue;
    for (const PBXProjectFile::Configuration& configuration : target.configurations) {
      if (!XcodeBuildNature::isDebug(configuration.name, target, resolver)) continue;
      if (std::find(names.begin(), names.end(), configuration.name) == names.end()) {
        names.push_back(configuration.name);
      }
    }
  }
  return names;
}

// The two-space indentation places the block directly in `module.exports`. Its lines follow the
// shape that `entryLines` and `commentAndEmptyBlock` expect, so the entry's layout must stay in
// step with those patterns.
std::string ReactNativeInstaller::configEntryText(const std::vector<std::string>& names) {
  return "  // " + std::string(addedComment) +
         " into these Debug configurations only (autolinking's default is one named \"Debug\").\n"
         "  dependencies: {\n"
         "    '" + std::string(packageName) + "': {\n"
         "      platforms: { ios: { configurations: [" + joinedNames(names, true) + "] } },\n"
         "    },\n"
         "  },\n";
}

std::optional<InstallPlan> ReactNativeInstaller::configEntry(std::string_view directory,
                                                             const std::vector<std::string>& names,
                                                             const std::optional<std::string>& existing) {
  // Autolinking already covers a lone "Debug", so no entry is needed.
  if (names.empty() || (names.size() == 1 && names.front() == "Debug")) return std::nullopt;
  const std::string path = InstallerPath::join(directory, configFileName);
  InstallPlan plan{
      .kind = InstallerKind::reactNative, .action = InstallPlan::Action::install, .workingDirectory = "."};
  const std::string listed = joinedNames(names, false);
  // A newly created file records `createdConfigMarker`, so that removal may delete the whole file.
  if (!existing) {
    plan.changes.push_back({path, std::nullopt, "module.exports = {\n" + configEntryText(names) + "};\n"});
    plan.summary.push_back(path + ": new. It links the QUIBO helper into your Debug configurations (" + listed +
                           "); autolinking only knows one named \"Debug\".");
    plan.record = InstallRecord{.kind = InstallerKind::reactNative, .version = 1,
                                .markers = {std::string(createdConfigMarker)}};
    return plan;
  }
  // Any mention of the package name is taken as the entry already being there.
  if (existing->find(packageName) != std::string::npos) return std::nullopt;

  // Exactly one `module.exports = {` line must match, with the search finishing in time. The entry
  // then goes right after that line's line break. Two matches would make the place ambiguous.
  const std::optional<std::size_t> insertAt = [&]() -> std::optional<std::size_t> {
    UTF8PatternSearch search(configMatcher(exportsLine), *existing, UTF8PatternSearch::projectFileTimeLimit);
    std::size_t matches = 0;
    std::size_t end = 0;
    while (search.next()) {
      if (++matches == 1) end = search.end();
    }
    if (matches != 1 || search.gaveUp()) return std::nullopt;
    return end;
  }();
  // The word `dependencies` anywhere, even in a comment, stops the automatic insert, since the
  // block could otherwise add a second `dependencies` key to the object.
  const bool hasDependencies = UTF8PatternSearch::contains(configMatcher(dependenciesWord), *existing,
                                                           UTF8PatternSearch::projectFileTimeLimit);
  if (insertAt && !hasDependencies) {
    std::string edited = *existing;
    edited.insert(*insertAt, configEntryText(names));
    plan.changes.push_back({path, *existing, std::move(edited)});
    plan.summary.push_back(path + ": adds a dependencies entry that links the QUIBO helper into your Debug "
                                  "configurations (" + listed + ").");
    return plan;
  }
  // This plan carries only a note with a snippet to paste. The names are shown unescaped because
  // this text is displayed, not written into the file.
  std::string unescaped;
  for (const std::string& name : names) {
    if (!unescaped.empty()) unescaped += ", ";
    unescaped += "'" + name + "'";
  }
  plan.notes.push_back("Your Debug configurations are " + listed +
                       ", but React Native links QUIBO's iOS helper only into one named \"Debug\". Add this to " +
                       path + " so it is in the build you run:\n\n    dependencies: {\n      '" +
                       std::string(packageName) + "': { platforms: { ios: { configurations: [" + unescaped +
                       "] } } },\n    },");
  return plan;
}

std::optional<InstallPlan> ReactNativeInstaller::removeConfigEntry(std::string_view directory,
                                                                   const std::optional<std::string>& text,
                                                                   const std::optional<InstallRecord>& record) {
  if (!text) return std::nullopt;
  const std::string path = InstallerPath::join(directory, configFileName);
  InstallPlan plan{
      .kind = InstallerKind::reactNative, .action = InstallPlan::Action::uninstall, .workingDirectory = "."};
  // If the entry's lines are not found in their written form but the comment is, the entry is
  // taken as reformatted and left alone. Without the comment, the file holds nothing of the
  // install's.
  const std::optional<Found> entry = firstMatch(configMatcher(entryLines), *text);
  if (!entry) {
    if (text->find(addedComment) == std::string::npos) return std::nullopt;
    plan.notes.push_back(path + ": QUIBO's dependencies entry was reformatted, so it was left in place. Delete the '" +
                         std::string(packageName) + "' entry under \"Added by QUIBO\" by hand.");
    return plan;
  }
  std::string edited = *text;
  edited.erase(entry->begin, entry->end - entry->begin);
  std::optional<std::string> note;
  // When the comment and an empty `dependencies` block remain exactly as written, all three lines
  // go. Otherwise `dependencies` still holds other entries, so only the comment line goes.
  if (const std::optional<Found> shell = firstMatch(configMatcher(commentAndEmptyBlock), edited)) {
    edited.erase(shell->begin, shell->end - shell->begin);
  } else if (const std::optional<Found> comment = firstMatch(configMatcher(commentLine), edited)) {
    edited.erase(comment->begin, comment->end - comment->begin);
    note = path + ": your other entries under dependencies were left as they are.";
  }
  const bool created = hasMarker(record, createdConfigMarker);
  // A file that configEntry created holds `module.exports = {\n`, the entry and `};\n`. Once the
  // entry and its shell are gone, exactly the skeleton remains, and the file is deleted (no new
  // text). Any other content keeps the file.
  if (created && edited == "module.exports = {\n};\n") {
    plan.changes.push_back({path, *text, std::nullopt});
    plan.summary.push_back(path + ": deleted (QUIBO created it).");
    return plan;
  }
  plan.changes.push_back({path, *text, std::move(edited)});
  plan.summary.push_back(path + ": removes the QUIBO entry.");
  if (note) plan.notes.push_back(std::move(*note));
  return plan;
}

}  // namespace Kestrel
