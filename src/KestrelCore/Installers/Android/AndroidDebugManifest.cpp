// The library needs a newer Android than many apps' minSdk, and Gradle
// refuses such a dependency outright. Debug builds are let through with a
// tools:overrideLibrary entry in the module's debug manifest, which release
// builds never read.
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <memory>

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

// Indices into the list manifestPatterns compiles; each name must stay at the position of its
// pattern.
enum ManifestPattern : std::size_t {
  defaultConfigOpening,
  minSdkName,
  minSdkNumber,
  minSdkAccessor,
  manifestTag,
  overrideEntry,
  usesSdkLine,
  overrideCommentLine,
  toolsNamespaceAttribute,
};

const CompiledPatterns& manifestPatterns() {
  // Compiled once and shared; manifestMatcher gives each thread its own matchers over this set.
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 9>{
      R"(\bdefaultConfig\b\s*\{)",
      R"(\bminSdk(?:Version)?\b)",
      // Possessive runs: white space given back can never start what
      // follows, and a long run of it is then read once, not once per
      // character.
      R"(\bminSdk(?:Version)?\b\s*+[=(]?+\s*+(\d+))",
      R"(\bminSdk(?:Version)?\b\s*+[=(]?+\s*+libs\.versions\.([A-Za-z0-9.]+?)(?:\.get\(\))?(?:\.toInt\(\))?(?![A-Za-z0-9.(]))",
      R"(<manifest\b[^>]*>)",
      R"(overrideLibrary\s*=\s*"[^"]*\Qdev.quibo.android\E)",
      R"(\n[ \t]*\Q<uses-sdk tools:overrideLibrary="dev.quibo.android" />\E)",
      R"(\n[ \t]*<!-- Added by QUIBO: lets debug builds use QUIBO's library[^\n]*-->)",
      R"((\n[ \t]*| )xmlns:tools="[^"]*")",
  });
  return set;
}

icu::RegexMatcher& manifestMatcher(ManifestPattern which) {
  // One matcher set per thread, because a matcher carries its match state; each thread reuses its
  // set across calls.
  thread_local CompiledPatterns::Matchers matchers(manifestPatterns());
  return matchers[which];
}

// Reads only the first match. A group that took no part is left out, so the vector can be shorter
// than the group count, and later groups then move forward.
std::optional<std::vector<std::string>> firstMatchGroups(icu::RegexMatcher& matcher, std::string_view text) {
  UTF8PatternSearch search(matcher, text, UTF8PatternSearch::projectFileTimeLimit);
  if (!search.next()) return std::nullopt;
  std::vector<std::string> groups;
  for (std::int32_t group = 1; group <= matcher.groupCount(); ++group) {
    if (const std::optional<std::string_view> taken = search.group(group)) groups.emplace_back(*taken);
  }
  return groups;
}

struct ManifestMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// The first match that ends by `end`.
std::optional<ManifestMatch> firstManifestMatch(ManifestPattern which, std::string_view text,
                                                std::size_t end = std::string_view::npos) {
  UTF8PatternSearch search(manifestMatcher(which), text, UTF8PatternSearch::projectFileTimeLimit);
  // The search covers only [0, end), clamped to the text's size.
  if (!search.findIn(0, std::min(end, text.size()))) return std::nullopt;
  return ManifestMatch{search.begin(), search.end()};
}

std::string erased(std::string_view text, ManifestMatch match) {
  std::string result(text);
  result.erase(match.begin, match.end - match.begin);
  return result;
}

// A number too long for a long is certainly above the threshold.
std::optional<long> wholeNumber(std::string_view digits) {
  // Only ASCII digits are read; an empty text or any sign, space or other byte gives no number.
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long value = 0;
  const std::from_chars_result read = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Too many digits saturate at LONG_MAX, which meets any minSdk threshold.
  if (read.ec == std::errc::result_out_of_range) return LONG_MAX;
  return value;
}

// From after the opening brace to its matching one, or the end when the
// braces never balance.
std::string_view bodyAfterBrace(std::string_view text, std::size_t brace) {
  // depth counts from the opening brace, so nested blocks are stepped over. Every brace byte
  // counts, including those inside strings. Example: "{a{b}c}" at brace 0 gives "a{b}c".
  std::size_t depth = 0;
  for (std::size_t i = brace; i < text.size(); ++i) {
    if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return text.substr(brace + 1, i - brace - 1);
    }
  }
  return text.substr(brace + 1);
}

std::optional<long> catalogMinSdk(std::string_view name, std::string_view catalog) {
  for (const auto& [key, value] :
       AndroidInstaller::catalogEntries("versions", AndroidInstaller::catalogLines(catalog))) {
    // Catalog keys may use - or _ where the accessor uses dots, so both become dots before
    // comparing; min-sdk and min_sdk both match min.sdk.
    std::string dotted = key;
    std::replace_if(dotted.begin(), dotted.end(), [](char c) { return c == '-' || c == '_'; }, '.');
    if (dotted != name) continue;
    // Quotes and spaces are trimmed from both ends, so "24" and '24' both read as 24. A matching
    // key whose value is only such bytes ends the search with no number.
    const std::size_t first = value.find_first_not_of("\"' ");
    if (first == std::string::npos) return std::nullopt;
    return wholeNumber(std::string_view(value).substr(first, value.find_last_not_of("\"' ") + 1 - first));
  }
  return std::nullopt;
}

constexpr std::string_view olderPhoneNote =
    "QUIBO's library needs Android 7.0 (API 24) or newer. On a phone or emulator older than that the debug build "
    "may not start; use a newer one while you develop.";

}  // namespace

std::string AndroidInstaller::overrideBlock() {
  // Each line starts with a line feed and four spaces. The block goes right after the opening
  // tag's >, and removeOverride looks for this exact text.
  return "\n    " + std::string(overrideComment) + "\n    " + std::string(usesSdkElement);
}

std::string AndroidInstaller::newDebugManifest() {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<manifest xmlns:android=\"" + std::string(androidNamespace) + "\"\n"
         "    xmlns:tools=\"" + std::string(toolsNamespace) + "\">\n"
         "    " + std::string(overrideComment) + "\n"
         "    " + std::string(usesSdkElement) + "\n"
         "</manifest>\n";
}

// Compiles a pattern given at call time, unlike the fixed list. A pattern that fails to compile
// gives no result rather than an error.
std::optional<std::vector<std::string>> AndroidInstaller::captures(std::string_view pattern, std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  const icu::UnicodeString source =
      icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
  const std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, where, status));
  if (U_FAILURE(status) || !compiled) return std::nullopt;
  const std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(status));
  if (U_FAILURE(status) || !matcher) return std::nullopt;
  return firstMatchGroups(*matcher, text);
}

std::optional<long> AndroidInstaller::minSdkCheck(std::string_view script, std::optional<std::string_view> catalog) {
  const std::string blanked = blankComments(script);
  std::string_view searched = blanked;
  // A flavour may set its own minSdk; the app's is the defaultConfig's.
  if (const std::optional<ManifestMatch> config = firstManifestMatch(defaultConfigOpening, blanked)) {
    // config->end - 1 is the opening brace that the defaultConfig pattern ends with.
    const std::string_view body = bodyAfterBrace(blanked, config->end - 1);
    // The body alone is searched only when it names minSdk. Otherwise the whole blanked script is
    // searched, so a minSdk set outside defaultConfig is still found.
    if (UTF8PatternSearch::contains(manifestMatcher(minSdkName), body, UTF8PatternSearch::projectFileTimeLimit)) {
      searched = body;
    }
  }
  if (const std::optional<std::vector<std::string>> number = firstMatchGroups(manifestMatcher(minSdkNumber), searched);
      number && !number->empty()) {
    // A literal number wins; the catalog accessor is tried only when no number follows minSdk.
    return wholeNumber(number->front());
  }
  if (!catalog) return std::nullopt;
  const std::optional<std::vector<std::string>> accessor = firstMatchGroups(manifestMatcher(minSdkAccessor), searched);
  if (!accessor || accessor->empty()) return std::nullopt;
  // The captured name, e.g. min.sdk from libs.versions.min.sdk.get().toInt(), is looked up among
  // the catalog's versions entries.
  return catalogMinSdk(accessor->front(), *catalog);
}

bool AndroidInstaller::hasOverrideEntry(std::string_view manifest) {
  return UTF8PatternSearch::contains(manifestMatcher(overrideEntry), manifest, UTF8PatternSearch::projectFileTimeLimit);
}

std::optional<AndroidInstaller::ManifestEdit> AndroidInstaller::editDebugManifest(std::string_view manifest) {
  // Merging a second <uses-sdk> into one the developer wrote is theirs to do.
  if (manifest.find("<uses-sdk") != std::string_view::npos) return std::nullopt;
  // The tag ends at a ">": bounded by the last one, a start with none after
  // it is never read to the end of the text, once for every such start.
  const std::size_t lastClose = manifest.rfind('>');
  if (lastClose == std::string_view::npos) return std::nullopt;
  // The match must end by the last > in the text.
  const std::optional<ManifestMatch> tag = firstManifestMatch(manifestTag, manifest, lastClose + 1);
  if (!tag) return std::nullopt;
  std::string opening(manifest.substr(tag->begin, tag->end - tag->begin));
  // A self-closing <manifest/> has no body to hold the new element.
  if (opening.ends_with("/>")) return std::nullopt;
  ManifestEdit edit;
  if (opening.find("xmlns:tools") == std::string::npos) {
    // A one-line tag gets the attribute after a space. A tag spread over lines gets it on a new
    // line, indented like the line holding its closing >.
    const std::string separator =
        opening.find('\n') == std::string::npos ? " " : "\n" + indentationAt(manifest, tag->end - 1);
    // Inserted just before the closing >, so <manifest a="b"> becomes <manifest a="b"
    // xmlns:tools="...">.
    opening.insert(opening.size() - 1, separator + "xmlns:tools=\"" + std::string(toolsNamespace) + "\"");
    edit.addedNamespace = true;
  }
  // The override block goes straight after the opening tag, ahead of whatever followed it.
  edit.text = std::string(manifest.substr(0, tag->begin)) + opening + overrideBlock() +
              std::string(manifest.substr(tag->end));
  return edit;
}

std::optional<std::string> AndroidInstaller::removeOverride(std::string_view manifest, bool removeNamespace) {
  std::string text;
  const std::string block = overrideBlock();
  // The exact block editDebugManifest inserts is tried first. Failing that, the <uses-sdk> line is
  // matched at any indentation, and only then is the comment line removed, if it is there.
  if (const std::size_t at = manifest.find(block); at != std::string_view::npos) {
    text = erased(manifest, {at, at + block.size()});
  } else if (const std::optional<ManifestMatch> line = firstManifestMatch(usesSdkLine, manifest)) {
    text = erased(manifest, *line);
    if (const std::optional<ManifestMatch> comment = firstManifestMatch(overrideCommentLine, text)) {
      text = erased(text, *comment);
    }
  } else {
    return std::nullopt;
  }
  // manifestRemoval sets this from the added:toolsNamespace marker, so a namespace the developer
  // declared stays.
  if (removeNamespace) {
    if (const std::optional<ManifestMatch> attribute = firstManifestMatch(toolsNamespaceAttribute, text)) {
      std::string without = erased(text, *attribute);
      // Another tools: attribute still needs the prefix declared.
      if (without.find("tools:") == std::string::npos) text = std::move(without);
    }
  }
  return text;
}

AndroidInstaller::PlanPart AndroidInstaller::debugManifest(const Files& files) {
  const std::optional<long> minSdk = minSdkCheck(files.buildFile, files.catalog);
  // Nothing is planned when the minSdk is known and reaches minimumSdk, or when there is no debug
  // manifest path. An unknown minSdk still gets the override.
  if ((minSdk && *minSdk >= minimumSdk) || !files.debugManifestPath) return {};
  // An override entry for the library is already present, so there is nothing to add.
  if (files.debugManifest && hasOverrideEntry(*files.debugManifest)) return {};
  const std::string& path = *files.debugManifestPath;
  const std::string reason = minSdk ? "your app's minSdk is " + std::to_string(*minSdk)
                                    : "your app's minSdk isn't in this build file (a plugin may set it)";
  PlanPart part;
  if (!files.debugManifest) {
    // No prior text: the whole generated manifest becomes the file.
    part.changes.push_back({path, std::nullopt, newDebugManifest()});
    part.summary.push_back(path + ": new, debug builds only. It lets Gradle accept QUIBO's library (Android 7.0 and "
                                  "newer) because " + reason + ". Release builds don't read it.");
    // Records that the file was created by this plan.
    part.markers.emplace_back("created:debugManifest");
    part.notes.emplace_back(olderPhoneNote);
  } else if (std::optional<ManifestEdit> edit = editDebugManifest(*files.debugManifest)) {
    // The current text is kept beside the edited one.
    part.changes.push_back({path, files.debugManifest, std::move(edit->text)});
    part.summary.push_back(path + ": adds a <uses-sdk> line (debug builds only) so Gradle accepts QUIBO's library "
                                  "(Android 7.0 and newer), because " + reason + ".");
    if (edit->addedNamespace) part.markers.emplace_back("added:toolsNamespace");
    part.notes.emplace_back(olderPhoneNote);
  } else {
    part.notes.push_back(path + " already has a <uses-sdk> element, so QUIBO left it alone. Add "
                                "tools:overrideLibrary=\"" + std::string(libraryPackage) + "\" to it (with xmlns:tools=\"" +
                         std::string(toolsNamespace) + "\" on <manifest>) so Gradle accepts QUIBO's library, because " +
                         reason + ". " + std::string(olderPhoneNote));
  }
  return part;
}

std::optional<FileChange> AndroidInstaller::manifestRemoval(const Files& files,
                                                            const std::optional<InstallRecord>& record) {
  // Without both a path and the file's text there is nothing to undo.
  if (!files.debugManifestPath || !files.debugManifest) return std::nullopt;
  const std::string& text = *files.debugManifest;
  // Every byte of an untouched generated file is the install's own.
  if (text == newDebugManifest()) return FileChange{*files.debugManifestPath, text, std::nullopt};
  std::optional<std::string> removed = removeOverride(text, hasMarker(record, "added:toolsNamespace"));
  // No override was found, or removing it left the text as it was: no change for this file.
  if (!removed || *removed == text) return std::nullopt;
  return FileChange{*files.debugManifestPath, text, std::move(*removed)};
}

}  // namespace Kestrel
