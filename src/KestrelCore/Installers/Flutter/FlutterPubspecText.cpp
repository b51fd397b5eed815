/*
 * Answers questions about pubspec text and walks a project's Dart files for the Flutter installer.
 * The three pubspec patterns are compiled once into a shared set, with a matcher set per thread.
 * pubspecRuleMatches sends the whole-file searches through containsIndented, keyed on a literal,
 * and the one-line check through a time-limited search. Each section-header pattern is built once
 * per name and thread. walkDartFiles reads folders only through the caller's list and isDirectory
 * functions.
 */
#include "KestrelCore/Installers/Flutter/FlutterPubspecText.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel::FlutterPubspecText {
namespace {

// The enumerators index the pattern array in pubspecRule, so their order must match it;
// packageLine's pattern has no (?m), so its ^ matches only at the start of the one line given.
enum PubspecRule : std::size_t { packageAnywhere, flutterSDK, packageLine };

icu::RegexMatcher& pubspecRule(PubspecRule rule) {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 3>{
      R"((?m)^\s+quibo_flutter\s*:)",
      R"((?m)^\s+sdk:\s*flutter)",
      R"(^\s+quibo_flutter\s*:)",
  });
  // Each thread gets its own matchers, since an ICU RegexMatcher holds the state of its current
  // match.
  thread_local CompiledPatterns::Matchers matchers(set);
  return matchers[rule];
}

bool pubspecRuleMatches(PubspecRule rule, std::string_view text) {
  // An indented key of the whole file is looked for at each of its
  // mentions; from every line start of a run of blank lines the engine
  // would read the rest of the run again.
  if (rule == packageAnywhere) return UTF8PatternSearch::containsIndented(pubspecRule(rule), text, "quibo_flutter");
  if (rule == flutterSDK) return UTF8PatternSearch::containsIndented(pubspecRule(rule), text, "sdk:");
  return UTF8PatternSearch::contains(pubspecRule(rule), text, UTF8PatternSearch::projectFileTimeLimit);
}

// The header pattern of a section name, made once per name and thread.
icu::RegexMatcher* sectionHeaderMatcher(std::string_view name) {
  // The map compares with std::less<>, so find takes the string_view without building a string.
  thread_local std::map<std::string, std::unique_ptr<icu::RegexMatcher>, std::less<>> matchers;
  if (auto found = matchers.find(name); found != matchers.end()) return found->second.get();
  std::string source = "^";
  for (const char c : name) {
    // Each byte other than an ASCII letter, a digit or a UTF-8 byte is escaped, so
    // "dev_dependencies" becomes the pattern "^dev\_dependencies:\s*(#.*)?$".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       static_cast<unsigned char>(c) >= 0x80;
    if (!plain) source += '\\';
    source += c;
  }
  source += R"(:\s*(#.*)?$)";
  UErrorCode status = U_ZERO_ERROR;
  auto matcher = std::make_unique<icu::RegexMatcher>(
      icu::UnicodeString::fromUTF8(icu::StringPiece(source.data(), static_cast<std::int32_t>(source.size()))), 0,
      status);
  // A pattern that fails to compile yields null, which isSectionHeader takes as no match; the
  // failure is not cached.
  if (U_FAILURE(status)) return nullptr;
  return matchers.emplace(std::string(name), std::move(matcher)).first->second.get();
}

bool isGeneratedDartName(std::string_view name) {
  constexpr std::array<std::string_view, 5> endings = {".g.dart", ".freezed.dart", ".gr.dart", ".mocks.dart",
                                                       ".config.dart"};
  return std::any_of(endings.begin(), endings.end(), [name](std::string_view ending) { return name.ends_with(ending); });
}

}  // namespace

bool listsPackage(std::string_view pubspec) { return pubspecRuleMatches(packageAnywhere, pubspec); }

bool isFlutterApp(std::string_view pubspec) {
  // Any "flutter:" counts, wherever it stands in the text.
  return pubspec.find("flutter:") != std::string_view::npos || FlutterInstaller::declaresFlutterSDK(pubspec);
}

bool lineNamesPackage(std::string_view line) { return pubspecRuleMatches(packageLine, line); }

bool isSectionHeader(std::string_view line, std::string_view name) {
  // The prefix test spares the pattern search for most lines; the pattern then wants the colon
  // right after the name, so "flutter_test:" does not open "flutter".
  if (!line.starts_with(name)) return false;
  icu::RegexMatcher* matcher = sectionHeaderMatcher(name);
  return matcher != nullptr && UTF8PatternSearch::contains(*matcher, line, UTF8PatternSearch::projectFileTimeLimit);
}

std::string folderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  // "lib/a/b.dart" gives "lib/a" and "/x" gives "".
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

void walkDartFiles(const std::string& dir, const FlutterInstaller::ListFolder& list,
                   const FlutterInstaller::IsFolder& isDirectory, bool skipGenerated, std::size_t limit,
                   const std::function<void(const std::string& path)>& visit) {
  // Depth counts folders below lib; only folders at depth 3 or less queue their subfolders, so the
  // deepest folder read is at depth 4.
  std::deque<std::pair<std::string, int>> queue{{InstallerPath::join(dir, "lib"), 0}};
  std::size_t handed = 0;
  // limit is checked only before each folder, so every Dart file of a folder goes to visit even
  // past the limit; a limit of 0 reads nothing.
  while (!queue.empty() && handed < limit) {
    auto [folder, depth] = std::move(queue.front());
    queue.pop_front();
    // A folder that cannot be listed is read as empty.
    std::vector<std::string> names = list(folder).value_or(std::vector<std::string>{});
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (name.starts_with('.')) continue;
      std::string child = InstallerPath::join(folder, name);
      // A name ending in ".dart" is never queued, even when it names a folder; a generated one
      // that is skipped is not queued either.
      if (name.ends_with(".dart") && !(skipGenerated && isGeneratedDartName(name))) {
        ++handed;
        visit(child);
      } else if (depth <= 3 && isDirectory(child)) {
        queue.emplace_back(std::move(child), depth + 1);
      }
    }
  }
}

}  // namespace Kestrel::FlutterPubspecText

namespace Kestrel {

bool FlutterInstaller::declaresFlutterSDK(std::string_view pubspec) {
  return FlutterPubspecText::pubspecRuleMatches(FlutterPubspecText::flutterSDK, pubspec);
}

}  // namespace Kestrel
