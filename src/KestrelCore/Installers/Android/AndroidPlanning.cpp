// The Android planner's entry points: the whole install from its three
// parts, the status read from what an install would still change, and the
// removal guided by the install's record.
#include <algorithm>
#include <array>
#include <exception>

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

namespace Kestrel {
namespace {

FileChange* changeFor(InstallPlan& plan, std::string_view path) {
  const auto found =
      std::find_if(plan.changes.begin(), plan.changes.end(), [&](const FileChange& change) { return change.path == path; });
  return found == plan.changes.end() ? nullptr : &*found;
}

// Whether deleting the whole line leaves the rest of the script as it was:
// its code brackets balance, it holds one statement, and no comment or string
// runs into it from the line before or on past its end. A declaration
// sharing its line with other code stays, or the script would break.
bool isOwnLine(std::string_view script, const AndroidInstaller::CodeMask& mask, const AndroidInstaller::Found& found) {
  constexpr std::string_view openers = "{([";
  constexpr std::string_view closers = "})]";
  std::array<long, 3> depths{};
  bool statementEnded = false;
  for (std::size_t i = found.lineStart; i < found.lineEnd; ++i) {
    if (!mask[i]) continue;
    const char c = script[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (statementEnded) return false;
    if (const std::size_t open = openers.find(c); open != std::string_view::npos) ++depths[open];
    if (const std::size_t close = closers.find(c); close != std::string_view::npos && --depths[close] < 0) return false;
    if (c == ';') statementEnded = true;
  }
  if (depths != std::array<long, 3>{}) return false;
  const bool startsInCode = found.lineStart == 0 || mask[found.lineStart - 1];
  const bool endsInCode = script[found.lineEnd - 1] != '\n' || mask[found.lineEnd - 1];
  return startsInCode == endsInCode;
}

// For each line, in ascending order, whether code parentheses or brackets
// opened before it are still open where it starts (one pass for them all):
// such a line is one argument of a call written over several lines, and
// goes no more than a line sharing other code.
std::vector<bool> startsInsideBrackets(std::string_view script, const AndroidInstaller::CodeMask& mask,
                                       const std::vector<AndroidInstaller::Found>& found) {
  std::vector<bool> inside;
  long depth = 0;
  std::size_t i = 0;
  for (const AndroidInstaller::Found& line : found) {
    for (; i < line.lineStart; ++i) {
      if (!mask[i]) continue;
      if (script[i] == '(' || script[i] == '[') ++depth;
      if (script[i] == ')' || script[i] == ']') --depth;
    }
    inside.push_back(depth != 0);
  }
  return inside;
}

}  // namespace

void AndroidInstaller::mergeInto(PlanPart part, InstallPlan& plan) {
  if (part.changes.empty()) return;
  for (FileChange& change : part.changes) {
    if (FileChange* existing = changeFor(plan, change.path)) {
      existing->after = std::move(change.after);
    } else {
      plan.changes.push_back(std::move(change));
    }
  }
  for (std::string& line : part.summary) plan.summary.push_back(std::move(line));
  if (!plan.record) {
    plan.record = InstallRecord{};
    plan.record->kind = InstallerKind::android;
    plan.record->version = 1;
  }
  for (std::string& marker : part.markers) plan.record->markers.push_back(std::move(marker));
}

InstallPlan AndroidInstaller::plan(const Files& files) const {
  InstallPlan plan = installChanges(files);
  if (options.repository) {
    const FileChange* script = changeFor(plan, files.buildFilePath);
    const std::string current = script && script->after ? *script->after : files.buildFile;
    mergeInto(settingsRepository(options.repository->url, files, current), plan);
  }
  PlanPart manifest = debugManifest(files);
  std::vector<std::string> notes = std::move(manifest.notes);
  mergeInto(std::move(manifest), plan);
  for (std::string& note : notes) plan.notes.push_back(std::move(note));
  return plan;
}

InstallStatus AndroidInstaller::status(const Files& files) const {
  if (findDeclarations(files.buildFile).empty()) return InstallStatus::notInstalled();
  try {
    InstallPlan install = plan(files);
    if (install.changes.empty()) return InstallStatus::installed();
    return InstallStatus::partial(std::move(install.summary));
  } catch (const std::exception&) {
    return InstallStatus::partial({"The build file couldn't be checked."});
  }
}

InstallPlan AndroidInstaller::uninstallPlan(const Files& files, const std::optional<InstallRecord>& record) const {
  InstallPlan plan{.kind = InstallerKind::android, .action = InstallPlan::Action::uninstall, .workingDirectory = "."};
  const std::string& path = files.buildFilePath;
  const std::string& script = files.buildFile;

  if (const std::vector<Found> found = findDeclarations(script); !found.empty()) {
    const CodeMask mask = codeMask(script);
    TextEdits edits;
    const std::vector<bool> insideBrackets = startsInsideBrackets(script, mask, found);
    bool leftOne = false;
    for (std::size_t at = 0; at < found.size(); ++at) {
      const Found& declaration = found[at];
      if (!insideBrackets[at] && isOwnLine(script, mask, declaration)) {
        edits.add(declaration.lineStart, declaration.lineEnd, "");
      } else {
        leftOne = true;
      }
    }
    if (leftOne) {
      plan.notes.push_back(path + " still declares " + options.artifact +
                           " on a line with other code, so QUIBO left it. Remove it by hand.");
    }
    if (!edits.edits.empty()) {
      std::string after = edits.apply(script);
      if (hasMarker(record, "created:dependencies")) {
        if (std::optional<std::string> dropped = withoutEmptyBlock("dependencies", after, false)) {
          after = std::move(*dropped);
        }
      }
      plan.changes.push_back({path, script, std::move(after)});
      plan.summary.push_back(path + ": removes the " + options.artifact + " debug dependency.");
    }
  }

  PlanPart catalog = removeCatalogLibrary(files, record);
  for (FileChange& change : catalog.changes) plan.changes.push_back(std::move(change));
  for (std::string& line : catalog.summary) plan.summary.push_back(std::move(line));

  if (std::optional<FileChange> manifest = manifestRemoval(files, record)) {
    const bool deleted = manifest->isDelete();
    plan.summary.push_back(manifest->path + (deleted ? ": deleted (QUIBO created it)."
                                                     : ": removes the QUIBO <uses-sdk> line."));
    plan.changes.push_back(std::move(*manifest));
  } else if (files.debugManifestPath && files.debugManifest && hasOverrideEntry(*files.debugManifest)) {
    plan.notes.push_back(*files.debugManifestPath +
                         " still has QUIBO's tools:overrideLibrary entry: it was edited since the install, so it "
                         "was left alone. Take it out by hand.");
  }

  if (options.repository && !files.othersStillUse) {
    const auto removeFrom = [&](const std::string& scriptPath, const std::string& asRead, bool moduleScript) {
      FileChange* existing = changeFor(plan, scriptPath);
      const std::string& current = existing && existing->after ? *existing->after : asRead;
      const bool dropBlock = moduleScript && hasMarker(record, "created:repositories");
      std::optional<std::string> removed = removeRepository(options.repository->url, current, dropBlock);
      if (!removed) return;
      if (existing) {
        existing->after = std::move(*removed);
      } else {
        plan.changes.push_back({scriptPath, asRead, std::move(*removed)});
      }
      plan.summary.push_back(scriptPath + ": removes the QUIBO Maven repository.");
    };
    if (files.settingsPath && files.settings) removeFrom(*files.settingsPath, *files.settings, false);
    // A top-level script that is the module's own is treated once, as the
    // module's, where an emptied block may go.
    if (files.rootBuildPath && files.rootBuild && *files.rootBuildPath != path) {
      removeFrom(*files.rootBuildPath, *files.rootBuild, false);
    }
    removeFrom(path, script, true);
  }
  return plan;
}

}  // namespace Kestrel
