// The helper's config plugin in JavaScript and TypeScript app configs, and
// the Info.plist keys of React Native apps. Configs are searched with their
// comments blanked, so that a commented-out line is never counted or edited,
// and edited at the same offsets in their own text.
#include <array>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeText.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

enum PluginPattern : std::size_t { pluginsList, pluginLineWithComma, pluginLineLast };

const CompiledPatterns& pluginPatterns() {
  static const std::string name = ReactNativeText::patternLiteral(ReactNativeInstaller::packageName);
  static const std::string withComma = R"((?m)^[ \t]*['"])" + name + R"(['"],[ \t]*\n)";
  static const std::string last = R"((?m)^[ \t]*['"])" + name + R"(['"][ \t]*\n)";
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 3>{
      R"((?m)^([ \t]*)plugins:[ \t]*\[[ \t]*\n)",
      withComma,
      last,
  });
  return set;
}

icu::RegexMatcher& pluginMatcher(PluginPattern which) {
  thread_local CompiledPatterns::Matchers matchers(pluginPatterns());
  return matchers[which];
}

// The comment-blanked copy, or none when its offsets would not be the
// config's own (ill-formed bytes come back from blanking as longer text).
std::optional<std::string> blankedConfig(std::string_view config) {
  std::string blanked = AndroidInstaller::blankComments(config);
  if (blanked.size() != config.size()) return std::nullopt;
  return blanked;
}

// Whether the edited config reads as the blanked config with the same edit:
// an edit next to a block comment that runs on past its line would move the
// comment's edge, commenting out the new line or uncommenting the rest.
bool keepsCode(std::string_view edited, std::string blanked, std::size_t start, std::size_t end,
               std::string_view inserted) {
  blanked.replace(start, end - start, inserted);
  return AndroidInstaller::blankComments(edited) == blanked;
}

bool namesPluginIn(std::string_view blanked) {
  const std::string name(ReactNativeInstaller::packageName);
  return blanked.find("'" + name + "'") != std::string_view::npos ||
         blanked.find("\"" + name + "\"") != std::string_view::npos;
}

// Whether the last line before `offset` that holds more than blanks is "[":
// the plugin then opens a nested list that gives it options.
bool opensNestedList(std::string_view blanked, std::size_t offset) {
  std::size_t end = offset;
  while (end > 0) {
    const std::size_t feed = blanked.rfind('\n', end - 1);
    const std::size_t start = feed == std::string_view::npos ? 0 : feed + 1;
    const std::string_view line = UnicodeText::trimmedBlanks(blanked.substr(start, end - start));
    if (!line.empty()) return line == "[";
    if (feed == std::string_view::npos) break;
    end = feed;
  }
  return false;
}

}  // namespace

bool ReactNativeInstaller::namesPlugin(std::string_view config) {
  return namesPluginIn(AndroidInstaller::blankComments(config));
}

std::optional<std::string> ReactNativeInstaller::addExpoPlugin(std::string_view config) {
  const std::optional<std::string> blanked = blankedConfig(config);
  if (!blanked || namesPluginIn(*blanked)) return std::nullopt;
  std::size_t insertAt = 0;
  std::string indent;
  int lists = 0;
  {
    UTF8PatternSearch search(pluginMatcher(pluginsList), *blanked, UTF8PatternSearch::projectFileTimeLimit);
    while (search.next() && lists < 2) {
      ++lists;
      insertAt = search.end();
      indent = std::string(search.group(1).value_or(""));
    }
    // Out of time, a second list may have gone unseen.
    if (search.gaveUp()) return std::nullopt;
  }
  if (lists != 1) return std::nullopt;
  const std::size_t quoteAt = blanked->find_first_of("'\"", insertAt);
  const char quote = quoteAt == std::string::npos ? '\'' : (*blanked)[quoteAt];
  std::string line = indent + "  " + quote + std::string(packageName) + quote + ",\n";
  std::string edited(config);
  edited.insert(insertAt, line);
  if (!keepsCode(edited, *blanked, insertAt, insertAt, line)) return std::nullopt;
  return edited;
}

std::optional<std::string> ReactNativeInstaller::removeExpoPlugin(std::string_view config) {
  const std::optional<std::string> blanked = blankedConfig(config);
  if (!blanked) return std::nullopt;
  for (const PluginPattern which : {pluginLineWithComma, pluginLineLast}) {
    UTF8PatternSearch search(pluginMatcher(which), *blanked, UTF8PatternSearch::projectFileTimeLimit);
    while (search.next()) {
      if (opensNestedList(*blanked, search.begin())) continue;
      std::string edited(config);
      edited.erase(search.begin(), search.end() - search.begin());
      if (!keepsCode(edited, *blanked, search.begin(), search.end(), "")) continue;
      return edited;
    }
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::string>> ReactNativeInstaller::infoPlistStrings() {
  return XcodeInstaller::usageKeys(XcodeInstallOptions::standard());
}

std::vector<std::pair<std::string, std::vector<std::string>>> ReactNativeInstaller::infoPlistArrays() {
  return {{"NSBonjourServices", XcodeInstallOptions::standard().bonjourServices}};
}

}  // namespace Kestrel
