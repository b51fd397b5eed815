/*
 * Turns a one-line source text into a FlutterPackageSource and finds the user's override. override
 * asks the user-defaults reader first, then the environment reader, and hands the first text it
 * gets to parse. parse trims the text, rejects control characters and splits it at its first
 * colon.
 */
#include "KestrelCore/Installers/Flutter/FlutterPackageSource.hpp"

#include <cstdlib>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

bool holdsControlCharacter(std::string_view text) {
  std::size_t index = 0;
  while (index < text.size()) {
    // nextCodePoint moves index past the code point it reads, so the loop ends once the whole text
    // has been read.
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    if (UnicodeText::generalCategory(c) == UnicodeText::GeneralCategory::Cc) return true;
  }
  return false;
}

}  // namespace

std::optional<FlutterPackageSource> FlutterPackageSource::parse(std::string_view text) {
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(text);
  if (holdsControlCharacter(trimmed)) return std::nullopt;
  if (trimmed == "hosted") return hosted();
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view scheme = trimmed.substr(0, colon);
  const std::string_view rest = trimmed.substr(colon + 1);
  // A bare "path:", "hosted:" or "git:" yields none.
  if (rest.empty()) return std::nullopt;
  if (scheme == "path") return path(std::string(rest));
  if (scheme == "hosted") return hostedAt(std::string(rest));
  if (scheme == "git") {
    // Only the first "#" splits: "git:u#a#b" gives url "u" and ref "a#b", and "git:u#" gives an
    // empty ref, not none.
    const std::size_t hash = rest.find('#');
    if (hash == std::string_view::npos) return git(std::string(rest));
    return git(std::string(rest.substr(0, hash)), std::string(rest.substr(hash + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> FlutterPackageSource::noUserDefaults(const std::string& /*key*/) { return std::nullopt; }

std::optional<std::string> FlutterPackageSource::processEnvironment(const std::string& key) {
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<FlutterPackageSource> FlutterPackageSource::override(const SettingReader& userDefaults,
                                                                   const SettingReader& environment) {
  if (std::optional<std::string> stored = userDefaults(std::string(userDefaultKey))) return parse(*stored);
  if (std::optional<std::string> variable = environment(std::string(environmentVariable))) return parse(*variable);
  return std::nullopt;
}

}  // namespace Kestrel
