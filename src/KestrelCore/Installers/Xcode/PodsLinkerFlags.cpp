/*
 * Plans an edit of an Xcode project file that puts $(inherited) first in OTHER_LDFLAGS wherever an
 * iOS app target's debug configuration sets that flag without it, and plans the matching undo.
 * plan parses through a PBXProjectCache, asks XcodeBuildNature whether each configuration is
 * debug, queues the replacements in TextEdits and applies them to the whole text at the end. It
 * returns an InstallPlan with the before and after text, plus an InstallRecord that stores each
 * value's original and written source text. undo reads that record and writes an original back
 * only where the file still holds exactly the text the fix wrote.
 */
#include "KestrelCore/Installers/Xcode/PodsLinkerFlags.hpp"

#include <algorithm>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Install/TextEdits.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"

namespace Kestrel::PodsLinkerFlags {
namespace {

// Always written as the first word of the new value; the check for an existing $(inherited) also
// accepts the ${inherited} spelling.
constexpr std::string_view inheritedFlags = "$(inherited)";

// A word of a string value as the build system must read it back: one
// holding a blank or a quote goes in double quotes, so that a path with a
// space stays one linker argument.
std::string podsSettingWord(const std::string& word) {
  // A plain word such as -ObjC comes back unchanged. "My Libs/x.a" becomes the same text in double
  // quotes, a"b becomes "a\"b", and an empty word becomes a pair of double quotes.
  if (!word.empty() && word.find_first_of(" \t\"'") == std::string::npos) return word;
  std::string out = "\"";
  for (const char c : word) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

// Each plan changes exactly one file, project.pbxproj inside the .xcodeproj folder, from `before`
// to `after`.
InstallPlan podsPlan(InstallerKind kind, InstallPlan::Action action, const std::string& projectPath,
                     const std::string& before, std::string after, std::vector<std::string> summary) {
  return {.kind = kind,
          .action = action,
          .changes = {{InstallerPath::join(projectPath, "project.pbxproj"), before, std::move(after)}},
          .summary = std::move(summary),
          .workingDirectory = "."};
}

}  // namespace

std::optional<InstallPlan> plan(const std::string& projectPath, const std::string& pbxproj,
                                const XcodeBuildNature::ReadFile& readFile, InstallerKind kind) {
  // A cache that lives for this call only, so nothing parsed here is shared with other calls.
  PBXProjectCache projects;
  return plan(projectPath, pbxproj, readFile, kind, projects);
}

std::optional<InstallPlan> plan(const std::string& projectPath, const std::string& pbxproj,
                                const XcodeBuildNature::ReadFile& readFile, InstallerKind kind,
                                PBXProjectCache& projects) {
  // Any exception from parsing, resolving or checking ends in the catch below with no plan, which
  // keeps the header's promise that this never throws.
  try {
    const PBXProjectFile& file = projects.parsed(pbxproj);
    XcodeBuildNature::Resolver resolver(file, XcodeInstaller::projectFolder(projectPath), readFile);
    TextEdits edits;
    std::vector<InstallRecord::SettingEdit> settings;
    std::vector<std::string> summary;
    for (const PBXProjectFile::Target& target : file.targets()) {
      // Only iOS app targets, and within them only debug configurations, are changed; release
      // configurations keep their flags as they are.
      if (!XcodeInstaller::isIOSAppTarget(target, file)) continue;
      for (const PBXProjectFile::Configuration& configuration : target.configurations) {
        if (!XcodeBuildNature::isDebug(configuration.name, target, resolver)) continue;
        if (configuration.settings == nullptr) continue;
        const PBXEntry* entry = configuration.settings->entry(settingKey);
        if (entry == nullptr || entry->value == nullptr) continue;
        const PBXNode& value = *entry->value;
        if (value.kind == PBXNode::Kind::dict) continue;
        // A string value is split into words here, and each word is quoted again when written. An
        // array value is handled element by element instead.
        const std::vector<std::string> words =
            value.kind == PBXNode::Kind::string ? PBXProjectFile::settingWords(value.text) : value.strings();
        if (words.empty()) continue;
        // A value that already inherits, in either spelling, is left alone, so running the plan a
        // second time finds nothing to do.
        if (std::any_of(words.begin(), words.end(),
                        [](const std::string& word) { return word == "$(inherited)" || word == "${inherited}"; })) {
          continue;
        }
        std::string written;
        if (value.kind == PBXNode::Kind::string) {
          // For example, "-ObjC -lz" is written back as "$(inherited) -ObjC -lz", quoted as one
          // string value of the project file.
          std::vector<std::string> parts{std::string(inheritedFlags)};
          for (const std::string& word : words) parts.push_back(podsSettingWord(word));
          written = PBXProjectFile::quoted(SeparatedText::joined(parts, " "));
        } else {
          // Array elements keep their original source text and only gain a quoted $(inherited) in
          // front. The new array is laid out at the indentation of the setting's key.
          std::vector<std::string> elements{PBXProjectFile::quoted(inheritedFlags)};
          for (const PBXElement& element : value.elements) {
            if (element.value != nullptr) elements.emplace_back(file.source(*element.value));
          }
          written = PBXProjectFile::arrayText(
              elements, indentationAt(file.bytes(), static_cast<std::size_t>(entry->keyStart)));
        }
        // The replacement is only queued here; file and pbxproj are not changed until edits.apply
        // below.
        file.replace(value, written, edits);
        settings.push_back(
            {target.name, configuration.name, std::string(settingKey), std::string(file.source(value)), written});
        summary.push_back(target.name + " › " + configuration.name +
                          " › Other Linker Flags: adds $(inherited) first. Without it the app drops every CocoaPods "
                          "flag, QUIBO's helper included.");
      }
    }
    // No qualifying configuration means no plan, rather than a plan with no changes.
    if (edits.edits.empty()) return std::nullopt;
    std::string after = edits.apply(pbxproj);
    // The edited text goes through the cache's check before a plan is built.
    projects.check(after);
    InstallPlan result =
        podsPlan(kind, InstallPlan::Action::install, projectPath, pbxproj, std::move(after), std::move(summary));
    InstallRecord record;
    record.kind = kind;
    record.version = 1;
    record.settings = std::move(settings);
    result.record = std::move(record);
    return result;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<InstallPlan> undo(const std::string& projectPath, const std::string& pbxproj,
                                const std::optional<InstallRecord>& record, InstallerKind kind) {
  PBXProjectCache projects;
  return undo(projectPath, pbxproj, record, kind, projects);
}

std::optional<InstallPlan> undo(const std::string& projectPath, const std::string& pbxproj,
                                const std::optional<InstallRecord>& record, InstallerKind kind,
                                PBXProjectCache& projects) {
  // Without a record, or with a record holding no OTHER_LDFLAGS edit, there is nothing to undo.
  if (!record || std::none_of(record->settings.begin(), record->settings.end(),
                              [](const InstallRecord::SettingEdit& edit) { return edit.key == settingKey; })) {
    return std::nullopt;
  }
  try {
    const PBXProjectFile& file = projects.parsed(pbxproj);
    TextEdits edits;
    std::vector<std::string> summary;
    // Every target and configuration is visited, not only debug ones; the record alone decides
    // what goes back.
    for (const PBXProjectFile::Target& target : file.targets()) {
      for (const PBXProjectFile::Configuration& configuration : target.configurations) {
        if (configuration.settings == nullptr) continue;
        const PBXEntry* entry = configuration.settings->entry(settingKey);
        if (entry == nullptr || entry->value == nullptr) continue;
        // Edits are matched by target name, configuration name and key; when several match, the
        // first in the record is used.
        const auto edit = std::find_if(record->settings.begin(), record->settings.end(),
                                       [&](const InstallRecord::SettingEdit& candidate) {
                                         return candidate.target == target.name &&
                                                candidate.configuration == configuration.name &&
                                                candidate.key == settingKey;
                                       });
        if (edit == record->settings.end() || !edit->original) continue;
        // A value that differs from the written text in any way, for example after a later hand
        // edit, is left as it is.
        if (file.source(*entry->value) != edit->written) continue;
        file.replace(*entry->value, *edit->original, edits);
        summary.push_back(target.name + " › " + configuration.name + " › Other Linker Flags: back to how it was.");
      }
    }
    if (edits.edits.empty()) return std::nullopt;
    std::string after = edits.apply(pbxproj);
    return podsPlan(kind, InstallPlan::Action::uninstall, projectPath, pbxproj, std::move(after), std::move(summary));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace Kestrel::PodsLinkerFlags
