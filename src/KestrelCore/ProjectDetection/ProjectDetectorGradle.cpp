// The application modules of a Gradle project, read from its scripts as text:
// scripts are never evaluated, so comments are blanked before any search.

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

enum GradlePattern : std::size_t { includeStatement, pluginReference, applicationAlias };

icu::RegexMatcher& gradleMatcher(GradlePattern pattern) {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 3>{
      // Runs of spaces on both sides of an optional sign are taken whole
      // (possessive): split every way between the two, they would make a
      // failed search take time quadratic in their length, and no split
      // matches where the whole does not.
      R"(include\s*+\(?\s*+((?:["']:?[\w\-:]+["']\s*+,?\s*+)+))",
      R"((?:alias\(([^)]*)\)|id\s*+\(?\s*+["']([^"']+)["']|apply\s+plugin\s*:\s*["']([^"']+)["']))",
      R"((^|[.\-_])android[.\-_]?app$)",
  });
  thread_local CompiledPatterns::Matchers matchers(set);
  return matchers[pattern];
}

constexpr std::array<std::string_view, 2> buildScriptNames = {"build.gradle.kts", "build.gradle"};
constexpr std::array<std::string_view, 2> settingsScriptNames = {"settings.gradle.kts", "settings.gradle"};

std::string_view trimmedModulePiece(std::string_view piece) {
  constexpr std::string_view trimmed = " \t\n\"':";
  const std::size_t first = piece.find_first_not_of(trimmed);
  if (first == std::string_view::npos) return {};
  return piece.substr(first, piece.find_last_not_of(trimmed) - first + 1);
}

bool namesApplicationPlugin(std::string_view reference) {
  const std::string lowered = UnicodeText::lowercased(reference);
  if (lowered.find("android") != std::string::npos && lowered.find("application") != std::string::npos) return true;
  return UTF8PatternSearch::contains(gradleMatcher(applicationAlias), trimmedSpacesAndTabs(lowered));
}

}  // namespace

std::vector<std::string> ProjectDetector::gradleIncludes(const std::string& projectFolder, const std::string& root,
                                                         const InstallerFileSystem& fs) {
  std::vector<std::string> modules;
  // Every candidate is judged once, so a module named again costs no read.
  std::set<std::string, std::less<>> judged{"app"};
  if (isAppModule("app", projectFolder, root, fs)) modules.emplace_back("app");

  std::string settings;
  for (const std::string_view name : settingsScriptNames) {
    if (auto text = fs.read(InstallerPath::join(root, InstallerPath::join(projectFolder, name)))) {
      settings = std::move(*text);
      break;
    }
  }
  const std::string blanked = AndroidInstaller::blankComments(settings);
  UTF8PatternSearch search(gradleMatcher(includeStatement), blanked);
  while (search.next()) {
    const std::string_view names = search.group(1).value_or(std::string_view{});
    std::size_t start = 0;
    while (start <= names.size()) {
      std::size_t comma = names.find(',', start);
      if (comma == std::string_view::npos) comma = names.size();
      std::string module(trimmedModulePiece(names.substr(start, comma - start)));
      start = comma + 1;
      for (char& c : module) {
        if (c == ':') c = '/';
      }
      if (module.empty() || !judged.insert(module).second) continue;
      if (isAppModule(module, projectFolder, root, fs)) modules.push_back(std::move(module));
    }
  }
  return modules;
}

bool ProjectDetector::isAppModule(const std::string& module, const std::string& projectFolder,
                                  const std::string& root, const InstallerFileSystem& fs) {
  for (const std::string_view name : buildScriptNames) {
    const std::string path = InstallerPath::join(projectFolder, module + "/" + std::string(name));
    if (const auto script = fs.read(InstallerPath::join(root, path))) return androidAppModule(*script);
  }
  return false;
}

bool ProjectDetector::androidAppModule(std::string_view buildScript) {
  const std::string blanked = AndroidInstaller::blankComments(buildScript);
  if (blanked.find("android.application") != std::string::npos) return true;
  // A reference begins with "alias(", "id" or "apply", and the engine is
  // asked only there: tried from every "alias(" of a script with no ")"
  // after them, the pattern would read the rest of the script from each.
  // At each of these places one branch alone can match, so the matches
  // are those a search from place to place finds. The searches of this
  // file read each script in one pass, so none needs a time limit, which
  // would end a long one early and miss what follows.
  UTF8PatternSearch search(gradleMatcher(pluginReference), blanked);
  NextOccurrence alias(blanked, "alias(");
  NextOccurrence id(blanked, "id");
  NextOccurrence apply(blanked, "apply");
  NextOccurrence close(blanked, ")");
  std::size_t at = 0;
  for (;;) {
    at = std::min({alias.from(at), id.from(at), apply.from(at)});
    if (at == std::string::npos) return false;
    std::size_t limit = blanked.size();
    if (at == alias.from(at)) {
      const std::size_t closing = close.from(at);
      if (closing == std::string::npos) {
        ++at;
        continue;
      }
      limit = closing + 1;
    }
    if (!search.matchesAt(at, limit)) {
      if (search.gaveUp()) return false;
      ++at;
      continue;
    }
    for (std::int32_t group = 1; group <= 3; ++group) {
      const auto reference = search.group(group);
      if (reference && namesApplicationPlugin(*reference)) return true;
    }
    at = search.end();
  }
}

}  // namespace Kestrel
