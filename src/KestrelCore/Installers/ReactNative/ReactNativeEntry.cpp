// The app's entry file, the require line that loads the helper first, the
// wrapper entry file for apps started by Expo Router, and "main" in
// package.json pointed at it and back.
#include <array>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeText.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

enum EntryPattern : std::size_t { scriptExtension, directive, wrapperRequire, mainKey };

const CompiledPatterns& entryPatterns() {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 4>{
      R"(\.(t|j)sx?$)",
      R"(^['"]use (strict|client|server)['"];?$)",
      R"((?m)^require\('([^']+)'\);\s*$)",
      // A lookahead, so that every place a "main" key begins is tried, as a
      // search for the key and its value together would.
      R"((?=("main"\s*:\s*")))",
  });
  return set;
}

icu::RegexMatcher& entryMatcher(EntryPattern which) {
  thread_local CompiledPatterns::Matchers matchers(entryPatterns());
  return matchers[which];
}

constexpr std::array<std::string_view, 4> scriptExtensions = {".tsx", ".ts", ".jsx", ".js"};

std::optional<std::string> firstExisting(std::initializer_list<std::string_view> bases,
                                         const ReactNativeInstaller::Exists& exists) {
  for (const std::string_view base : bases) {
    for (const std::string_view extension : scriptExtensions) {
      std::string candidate = std::string(base) + std::string(extension);
      if (exists(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::string mainString(const nlohmann::json& package) {
  if (!package.is_object()) return {};
  const auto main = package.find("main");
  if (main == package.end() || !main->is_string()) return {};
  return main->get<std::string>();
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// A "main" that names the app's own entry file, not one of Expo's.
bool namesAppFile(std::string_view main) {
  return !main.empty() && !contains(main, "expo-router/entry") && !contains(main, "expo/AppEntry");
}

}  // namespace

std::optional<std::string> ReactNativeInstaller::outsideMain(const nlohmann::json& package) {
  std::string main = mainString(package);
  if (!namesAppFile(main) || !InstallerPath::leavesFolder(main)) return std::nullopt;
  return main;
}

std::optional<std::string> ReactNativeInstaller::findEntry(const nlohmann::json& package, const Exists& exists) {
  const std::string main = mainString(package);
  if (contains(main, "expo-router/entry")) {
    return firstExisting({"app/_layout", "src/app/_layout"}, exists).value_or("app/_layout.tsx");
  }
  if (namesAppFile(main)) {
    // Every candidate lies in the folder "main" names, so one that leads
    // outside the project names no file at all.
    if (InstallerPath::leavesFolder(main)) return std::nullopt;
    if (exists(main)) return main;
    std::string stem = main;
    {
      UTF8PatternSearch search(entryMatcher(scriptExtension), main);
      if (search.next()) stem.erase(search.begin(), search.end() - search.begin());
    }
    return firstExisting({stem}, exists);
  }
  return firstExisting({"index", "App", "src/App"}, exists);
}

std::optional<std::string> ReactNativeInstaller::packageEntry(const nlohmann::json& package) {
  const std::string main = mainString(package);
  if (!contains(main, "expo-router/entry")) return std::nullopt;
  return std::string(UnicodeText::trimmedBlanks(main));
}

std::optional<std::string> ReactNativeInstaller::settingMain(std::string_view text, std::string_view from,
                                                             std::string_view to) {
  // Both values are JSON string contents in the file, so the old one is
  // sought and the new one written escaped: a module name read back from a
  // wrapper cannot break the file.
  const std::string oldValue = ReactNativeText::jsonStringContent(from) + "\"";
  const std::string newValue = ReactNativeText::jsonStringContent(to) + "\"";
  std::string result;
  std::size_t copied = 0;
  bool found = false;
  UTF8PatternSearch search(entryMatcher(mainKey), text, UTF8PatternSearch::projectFileTimeLimit);
  while (search.next()) {
    const std::optional<std::string_view> key = search.group(1);
    if (!key) continue;
    const std::size_t start = static_cast<std::size_t>(key->data() - text.data());
    if (start < copied) continue;  // inside a value already replaced
    const std::size_t valueStart = start + key->size();
    if (text.substr(valueStart, oldValue.size()) != oldValue) continue;
    result.append(text.substr(copied, valueStart - copied)).append(newValue);
    copied = valueStart + oldValue.size();
    found = true;
  }
  // A search that ran out of time may have passed over a match: no half
  // rewrite.
  if (!found || search.gaveUp()) return std::nullopt;
  result.append(text.substr(copied));
  return result;
}

std::string ReactNativeInstaller::wrapperFileName(const Exists& exists) {
  return exists("index.js") ? "quibo-entry.js" : "index.js";
}

std::optional<std::string> ReactNativeInstaller::wrapperSource(std::string_view module) {
  // The name stands inside single quotes and after a line comment: a quote,
  // a backslash or a line break would end either early.
  for (const std::string_view breaking : {"'", "\"", "\\", "\r", "\n", "\u2028", "\u2029"}) {
    if (contains(module, breaking)) return std::nullopt;
  }
  std::string text = "// Added by QUIBO: its helper loads first, in Debug builds only, so it can wrap the app's root before ";
  text.append(module);
  text.append("\n// starts the app. Removing QUIBO from the app (QUIBO's settings, or npx ");
  text.append(packageName).append(" undo) puts \"main\" back.\n");
  text.append(importLine).append("\nrequire('").append(module).append("');\n");
  return text;
}

std::optional<std::string> ReactNativeInstaller::wrappedModule(std::string_view text) {
  if (!contains(text, marker) || !contains(text, wrapperMark)) return std::nullopt;
  UTF8PatternSearch search(entryMatcher(wrapperRequire), text, UTF8PatternSearch::projectFileTimeLimit);
  if (!search.next()) return std::nullopt;
  const std::optional<std::string_view> module = search.group(1);
  if (!module) return std::nullopt;
  return std::string(*module);
}

ReactNativeInstaller::Edited ReactNativeInstaller::injectAutoImport(std::string_view text) {
  if (contains(text, marker)) return {false, std::string(text)};
  std::vector<std::string> lines = SeparatedText::pieces(text, '\n');
  std::size_t stop = lines.size();
  bool inBlock = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = UnicodeText::trimmedBlanks(lines[i]);
    if (inBlock) {
      if (contains(line, "*/")) inBlock = false;
      continue;
    }
    if (line.empty() || line.starts_with("//") || line.starts_with("#!")) continue;
    if (line.starts_with("/*")) {
      inBlock = !contains(line, "*/");
      continue;
    }
    if (UTF8PatternSearch::contains(entryMatcher(directive), line)) continue;
    stop = i;
    break;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(stop), std::string(importLine));
  return {true, SeparatedText::joined(lines, "\n")};
}

ReactNativeInstaller::Edited ReactNativeInstaller::removeAutoImport(std::string_view text) {
  std::vector<std::string> lines = SeparatedText::pieces(text, '\n');
  const std::size_t before = lines.size();
  std::erase_if(lines, [](const std::string& line) { return contains(line, marker); });
  if (lines.size() == before) return {false, std::string(text)};
  return {true, SeparatedText::joined(lines, "\n")};
}

}  // namespace Kestrel
