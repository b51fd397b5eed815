// The maker's Maven repository is unknown to a Gradle project, so the install
// declares it once, limited to the library's group so that Gradle asks it
// for nothing else.
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"

namespace Kestrel {
namespace {

bool declaresURL(std::string_view url, std::string_view script) {
  // Steps through every occurrence of url, overlapping ones included; a single occurrence that
  // isAfterLineComment does not place behind a line comment is enough.
  for (std::size_t at = script.find(url); at != std::string_view::npos; at = script.find(url, at + 1)) {
    if (!AndroidInstaller::isAfterLineComment(script, at)) return true;
  }
  return false;
}

}  // namespace

std::string AndroidInstaller::mavenLine(std::string_view url, bool groovy) const {
  const std::string address(url);
  // Both forms keep the whole declaration on one line that starts with "maven", which is the shape
  // removeRepository deletes; Groovy uses bare calls with single quotes, Kotlin uses uri(...) and
  // parenthesized calls.
  if (groovy) return "maven { url '" + address + "'; content { includeGroup '" + options.group + "' } }";
  return "maven { url = uri(\"" + address + "\"); content { includeGroup(\"" + options.group + "\") } }";
}

// moduleText is passed apart from files so that a caller can check the module script as another
// part of the plan has already edited it.
bool AndroidInstaller::repositoryPresent(std::string_view url, const Files& files, std::string_view moduleText) {
  return (files.settings && declaresURL(url, *files.settings)) || (files.rootBuild && declaresURL(url, *files.rootBuild)) ||
         declaresURL(url, moduleText);
}

AndroidInstaller::PlanPart AndroidInstaller::settingsRepository(std::string_view url, const Files& files,
                                                                std::string_view moduleText) const {
  // An empty part comes back when any of the three scripts already names the URL, so planning
  // twice adds nothing.
  if (repositoryPresent(url, files, moduleText)) return {};
  PlanPart part;
  // Records the file as read, its edited text and a summary line, then returns a copy of part
  // holding just this change.
  const auto changed = [&](const std::string& path, std::string_view before, const TextEdits& edits) {
    part.changes.push_back({path, std::string(before), edits.apply(before)});
    part.summary.push_back(path + ": adds the QUIBO Maven repository (limited to " + options.group + ").");
    return part;
  };

  if (files.settingsPath && files.settings) {
    const std::string_view settings = *files.settings;
    const CodeMask mask = codeMask(settings);
    // First choice is the settings script's dependencyResolutionManagement block.
    if (const std::optional<Block> management =
            findBlock("dependencyResolutionManagement", settings, mask, 0, settings.size())) {
      const std::string line = mavenLine(url, dsl(*files.settingsPath) == DSL::groovy);
      TextEdits edits;
      // Only a repositories block between management's braces is reused.
      if (const std::optional<Block> repositories =
              findBlock("repositories", settings, mask, management->open + 1, management->close)) {
        addLineToBlock(line, settings, *repositories, edits);
      } else {
        const std::string indent = blockIndent(settings, *management).value_or("    ");
        const std::string block = indent + "repositories {\n" + indent + "    " + line + "\n" + indent + "}\n";
        const std::size_t closingLine = lineStart(settings, management->close);
        // If the closing brace stands alone on a later line, the new block goes just above it; a
        // one-line "dependencyResolutionManagement { foo() }" instead has its braces rewritten,
        // with the items reflowed and the block appended.
        if (management->open < closingLine && isBlankRange(settings, closingLine, management->close)) {
          edits.add(closingLine, closingLine, block);
        } else {
          edits.add(management->open, management->close + 1,
                    "{\n" + reflowBlockItems(settings, *management, indent) + block + "}");
        }
      }
      return changed(*files.settingsPath, settings, edits);
    }
  }

  // Second choice is the repositories block inside allprojects in a top-level script other than
  // the module's own; no block is created there.
  if (files.rootBuildPath && *files.rootBuildPath != files.buildFilePath && files.rootBuild) {
    const std::string_view root = *files.rootBuild;
    const CodeMask mask = codeMask(root);
    if (const std::optional<Block> all = findBlock("allprojects", root, mask, 0, root.size())) {
      if (const std::optional<Block> repositories = findBlock("repositories", root, mask, all->open + 1, all->close)) {
        TextEdits edits;
        addLineToBlock(mavenLine(url, dsl(*files.rootBuildPath) == DSL::groovy), root, *repositories, edits);
        return changed(*files.rootBuildPath, root, edits);
      }
    }
  }

  // Last resort: the module script in its current text, where any existing repositories block gets
  // the line.
  const std::string line = mavenLine(url, dsl(files.buildFilePath) == DSL::groovy);
  const CodeMask mask = codeMask(moduleText);
  TextEdits edits;
  if (const std::optional<Block> repositories = findBlock("repositories", moduleText, mask, 0, moduleText.size())) {
    addLineToBlock(line, moduleText, *repositories, edits);
    return changed(files.buildFilePath, moduleText, edits);
  }
  const std::string block = "repositories {\n    " + line + "\n}\n";
  if (const std::optional<Block> dependencies = findBlock("dependencies", moduleText, mask, 0, moduleText.size())) {
    // The new block goes at the start of the line holding the dependencies opening brace, followed
    // by a blank line, so it lands just above dependencies.
    const std::size_t at = lineStart(moduleText, dependencies->open);
    edits.add(at, at, block + "\n");
  } else {
    edits.add(moduleText.size(), moduleText.size(), std::string(appendSeparator(moduleText)) + block);
  }
  // Only a block created in the module script is marked; the uninstall plan checks this marker
  // before dropping an emptied repositories block.
  part.markers.emplace_back("created:repositories");
  return changed(files.buildFilePath, moduleText, edits);
}

std::optional<std::string> AndroidInstaller::removeRepository(std::string_view url, std::string_view script,
                                                              bool dropEmptyBlock) {
  TextEdits edits;
  std::size_t lastDeleted = std::string_view::npos;
  // An empty url removes nothing. Every other match deletes its whole line, newline included, but
  // only when the line's first non-blank text is "maven".
  for (std::size_t at = script.find(url); !url.empty() && at != std::string_view::npos; at = script.find(url, at + 1)) {
    if (isAfterLineComment(script, at)) continue;
    const std::size_t start = lineStart(script, at);
    // Matches come in ascending order, so a second match on the line just deleted is skipped and
    // not deleted twice.
    if (start == lastDeleted) continue;
    const std::size_t end = nextLineStart(script, at);
    const std::string_view line = script.substr(start, end - start);
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || !line.substr(first).starts_with("maven")) continue;
    edits.add(start, end, "");
    lastDeleted = start;
  }
  // nullopt tells callers there was nothing to remove.
  if (lastDeleted == std::string_view::npos) return std::nullopt;
  std::string result = edits.apply(script);
  if (!dropEmptyBlock) return result;
  // A repositories block left empty is dropped too when withoutEmptyBlock finds one; otherwise the
  // text with only the lines removed is returned.
  if (std::optional<std::string> dropped = withoutEmptyBlock("repositories", result, true)) return dropped;
  return result;
}

}  // namespace Kestrel
