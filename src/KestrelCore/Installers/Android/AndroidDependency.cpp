// The library goes into the app module's build script as a debug-only
// dependency, for the debug build and for every custom build type that is
// debuggable, written in the script's own language.
#include <algorithm>
#include <array>

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"
#include "KestrelProtocol/Support/CompiledPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"

namespace Kestrel {
namespace {

// Indexes into the pattern array built in dependencyPatterns, so the order of these enumerators
// must match the order of the six patterns there.
enum DependencyPattern : std::size_t {
  namedHeader,
  delegatedHeader,
  bareHeader,
  debuggableFalse,
  debuggableTrue,
  startsFromDebug,
};

// The six patterns are compiled once, on first use, and shared by every thread; dependencyMatcher
// gives each thread its own matchers made from them, since a matcher holds the state of its
// current search.
const CompiledPatterns& dependencyPatterns() {
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 6>{
      R"((?:create|register|maybeCreate|named|getByName)\(\s*["']([A-Za-z0-9_]+)["']\s*\)$)",
      R"(val\s+([A-Za-z0-9_]+)\s+by\s+(?:creating|registering|getting)$)",
      R"(^([A-Za-z_][A-Za-z0-9_]*)$)",
      R"(\b(?:isDebuggable|debuggable)\b\s*(?:=\s*)?false\b)",
      R"(\b(?:isDebuggable|debuggable)\b\s*(?:=\s*)?true\b)",
      // Possessive runs: white space given back can never start what
      // follows, and a long run of it is then read once, not once per
      // character and nesting.
      R"(\binitWith\b\s*+\(?+\s*+(?:buildTypes\s*+\.\s*+)?(?:(?:getByName|named|getAt)\s*+\(\s*+["']debug["']\s*+\)|debug\b|getByName\s*+["']debug["']))",
  });
  return set;
}

icu::RegexMatcher& dependencyMatcher(DependencyPattern which) {
  thread_local CompiledPatterns::Matchers matchers(dependencyPatterns());
  return matchers[which];
}

// Bytes that can continue a dotted accessor: a match of "libs.foo" followed by one of them is part
// of a longer name, such as "libs.foo.bar" or "libs.foobar", and is skipped.
bool isAccessorByte(char c) noexcept {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Names a header of a configuration block may have that configure the whole
// collection rather than one build type.
constexpr std::array<std::string_view, 14> collectionWords = {
    "all",  "forEach", "configureEach", "named", "matching", "whenObjectAdded", "whenObjectRemoved",
    "withType", "each", "apply", "with", "run", "let", "also"};

// Tries the header forms in order, and the first that matches wins: create("staging") or
// getByName('qa') at the header's end, then a Kotlin "val staging by creating", then a bare Groovy
// name such as "staging". A bare name that is a collection word yields none, so "all { debuggable
// true }" is not taken for a build type.
std::optional<std::string> buildTypeName(std::string_view header) {
  for (const DependencyPattern which : {namedHeader, delegatedHeader, bareHeader}) {
    UTF8PatternSearch search(dependencyMatcher(which), header, UTF8PatternSearch::projectFileTimeLimit);
    if (!search.next()) continue;
    const std::optional<std::string_view> name = search.group(1);
    if (!name) continue;
    if (which == bareHeader &&
        std::find(collectionWords.begin(), collectionWords.end(), *name) != collectionWords.end()) {
      return std::nullopt;
    }
    return std::string(*name);
  }
  return std::nullopt;
}

// Empty for an all-blank header, which then matches no header pattern.
std::string_view trimmedHeader(std::string_view text) noexcept {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") + 1 - first);
}

// The folder that holds the script, "" at the project root.
std::string moduleFolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

}  // namespace

std::string AndroidInstaller::catalogAccessor() const {
  std::string accessor = "libs." + options.catalogLibraryKey;
  // Starts past the five bytes of "libs.", so the key "helper-lib_core" becomes
  // "libs.helper.lib.core".
  std::replace_if(accessor.begin() + 5, accessor.end(), [](char c) { return c == '-' || c == '_'; }, '.');
  return accessor;
}

std::vector<AndroidInstaller::Found> AndroidInstaller::findDeclarations(std::string_view script) const {
  const CodeMask mask = codeMask(script);
  const std::string coordinates = options.group + ":" + options.artifact;
  const std::string accessor = catalogAccessor();
  std::vector<Found> found;
  // Records one declaration per line, and the first scan to reach a line wins, so a line holding
  // both forms counts as quoted coordinates. After the coordinates, a colon starts the version,
  // read up to a line feed, space, quote or closing parenthesis: "g:a:1.4.0" gives 1.4.0, while
  // "g:a" with nothing after it gives none.
  const auto add = [&](std::size_t at, std::size_t after, bool usesCatalog) {
    const std::size_t start = lineStart(script, at);
    if (std::any_of(found.begin(), found.end(), [&](const Found& f) { return f.lineStart == start; })) return;
    Found declaration{start, nextLineStart(script, at), std::nullopt, usesCatalog};
    if (!usesCatalog && after < script.size() && script[after] == ':') {
      const std::size_t from = after + 1;
      const std::size_t to = std::min(script.find_first_of("\n \"')", from), script.size());
      declaration.version = std::string(script.substr(from, to - from));
    }
    found.push_back(std::move(declaration));
  };
  for (std::size_t at = script.find(coordinates); at != std::string_view::npos;
       at = script.find(coordinates, at + 1)) {
    const std::size_t after = at + coordinates.size();
    // The coordinates must end at a quote, a colon or the end of the text, so "g:a-ktx" is not
    // read as "g:a".
    if (after < script.size() && std::string_view("\"':").find(script[after]) == std::string_view::npos) continue;
    // A block comment still counts: a commented-out block is often turned
    // back on, and a second copy would then be a duplicate.
    if (isAfterLineComment(script, at)) continue;
    add(at, after, false);
  }
  for (std::size_t at = script.find(accessor); at != std::string_view::npos; at = script.find(accessor, at + 1)) {
    const std::size_t after = at + accessor.size();
    // The accessor counts only in code, unlike the coordinates, which sit inside string literals
    // themselves.
    if (!mask[at] || (after < script.size() && isAccessorByte(script[after]))) continue;
    add(at, after, true);
  }
  // Ordered by line so that installChanges can treat front() as the earliest declaration.
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.lineStart < b.lineStart; });
  return found;
}

bool AndroidInstaller::usesVersionCatalog(const Files& files) {
  if (!files.catalog) return false;
  const std::string_view script = files.buildFile;
  const CodeMask mask = codeMask(script);
  for (std::size_t at = script.find("libs."); at != std::string_view::npos; at = script.find("libs.", at + 1)) {
    if (!mask[at]) continue;
    // A "libs." counts when it is code and the byte before it is not a letter, digit or
    // underscore, so "mylibs.x" does not make the project a catalog user; a preceding dot is
    // allowed.
    if (at > 0) {
      const char before = script[at - 1];
      if (isAccessorByte(before) && before != '.') continue;
    }
    return true;
  }
  return false;
}

std::vector<std::string> AndroidInstaller::debuggableBuildTypes(std::string_view script) {
  const CodeMask mask = codeMask(script);
  const std::optional<Block> android = findBlock("android", script, mask, 0, script.size());
  if (!android) return {};
  const std::optional<Block> buildTypes = findBlock("buildTypes", script, mask, android->open + 1, android->close);
  if (!buildTypes) return {};
  std::vector<std::string> names;
  // Marks where the current statement starts and moves past each code ";" or line feed, so a
  // block's header is the text from there to its opening brace.
  std::size_t statement = buildTypes->open + 1;
  for (std::size_t i = buildTypes->open + 1; i < buildTypes->close; ++i) {
    if (!mask[i]) continue;
    const char c = script[i];
    if (c == ';' || c == '\n') {
      statement = i + 1;
      continue;
    }
    if (c != '{') continue;
    // Finds the brace that closes this one, counting code braces only; depth becomes 1 at the
    // opening brace itself. A block that never closes inside buildTypes ends the scan.
    std::size_t depth = 0;
    std::size_t close = i;
    for (; close < buildTypes->close; ++close) {
      if (!mask[close]) continue;
      if (script[close] == '{') ++depth;
      if (script[close] == '}' && --depth == 0) break;
    }
    if (close >= buildTypes->close) break;
    // Comments are blanked so that a commented-out "debuggable true" does not count and a comment
    // cannot spoil the header's name.
    const std::string header = blankComments(script.substr(statement, i - statement));
    const std::string body = blankComments(script.substr(i + 1, close - i - 1));
    const std::optional<std::string> name = buildTypeName(trimmedHeader(header));
    // A name is kept only once, even when its block appears again, as with getByName("qa") after
    // create("qa").
    if (name && *name != "debug" && *name != "release" && isDebuggableBody(body) &&
        XcodeBuildNature::hasNoReleaseWord(XcodeBuildNature::words(*name), XcodeBuildNature::releaseWords()) &&
        std::find(names.begin(), names.end(), *name) == names.end()) {
      names.push_back(*name);
    }
    // Resumes after the block, so blocks nested inside a build type are never read as build types
    // themselves.
    i = close;
    statement = close + 1;
  }
  return names;
}

bool AndroidInstaller::isDebuggableBody(std::string_view body) {
  const auto has = [&](DependencyPattern which) {
    return UTF8PatternSearch::contains(dependencyMatcher(which), body, UTF8PatternSearch::projectFileTimeLimit);
  };
  // An explicit false wins over everything else: "initWith debug" followed by "debuggable false"
  // gives false. Otherwise an explicit true, or starting from the debug type, makes the body
  // debuggable.
  if (has(debuggableFalse)) return false;
  return has(debuggableTrue) || has(startsFromDebug);
}

// Groovy gives "qaImplementation 'g:a:1'" and Kotlin's debug gives debugImplementation(...); a
// Kotlin custom type calls the configuration by its quoted name, as "qaImplementation"(...).
std::string AndroidInstaller::dependencyLine(std::string_view buildType, bool groovy, std::string_view notation) {
  const std::string name(buildType);
  if (groovy) return name + "Implementation " + std::string(notation);
  if (buildType == "debug") return "debugImplementation(" + std::string(notation) + ")";
  return "\"" + name + "Implementation\"(" + std::string(notation) + ")";
}

InstallPlan AndroidInstaller::installChanges(const Files& files) const {
  const std::string& path = files.buildFilePath;
  const std::string& script = files.buildFile;
  const bool groovy = dsl(path) == DSL::groovy;
  InstallPlan plan{.kind = InstallerKind::android, .workingDirectory = "."};
  // A plain text search with comments included; the second form also catches a catalog plugin
  // alias such as libs.plugins.android.application. The note does not stop the install.
  if (script.find("com.android.application") == std::string::npos &&
      script.find("android.application") == std::string::npos) {
    plan.notes.push_back(path +
                         " doesn't look like an Android app module. If your app lives in another module, choose it "
                         "in Settings › General › On your phone.");
  }

  const std::vector<Found> found = findDeclarations(script);
  // With a declaration already present, only the earliest one decides and nothing is added: the
  // plan updates its version, or carries no change when there is no difference.
  if (!found.empty()) {
    const Found& first = found.front();
    if (first.usesCatalog) {
      // A catalog declaration is updated through the catalog's version entry, and the plan becomes
      // an update only when that entry changes.
      PlanPart part = updateCatalogVersion(files);
      if (!part.changes.empty()) plan.action = InstallPlan::Action::update;
      plan.changes = std::move(part.changes);
      plan.summary = std::move(part.summary);
    } else if (first.version && *first.version != options.version && !first.version->starts_with("$")) {
      // Only where the old version ends: updating from "1.0" must leave a
      // declaration at "1.0.5" alone rather than make it "1.4.0.5".
      const std::string needle = options.group + ":" + options.artifact + ":" + *first.version;
      const std::string replacement = options.group + ":" + options.artifact + ":" + options.version;
      // Every matching occurrence in the script is updated, not only the earliest declaration; a
      // version written as "$..." is a script variable, never reaches this point and stays as
      // written.
      TextEdits edits;
      for (std::size_t at = script.find(needle); at != std::string::npos; at = script.find(needle, at + 1)) {
        const std::size_t after = at + needle.size();
        // A match is replaced only when it is followed by a line feed, space, quote, closing
        // parenthesis, "@" or ":", or by the end of the text.
        if (after < script.size() && std::string_view("\n \"')@:").find(script[after]) == std::string_view::npos) {
          continue;
        }
        edits.add(at, after, replacement);
      }
      plan.changes.push_back({path, script, edits.apply(script)});
      plan.summary.push_back(path + ": updates " + options.artifact + " from " + *first.version + " to " +
                             options.version + ".");
      plan.action = InstallPlan::Action::update;
    }
    return plan;
  }

  const bool catalog = usesVersionCatalog(files);
  // Through the catalog the line names the accessor; otherwise the coordinates are quoted in the
  // script's own style, for example 'g:a:1.4.0' in Groovy and "g:a:1.4.0" in Kotlin.
  const std::string notation = catalog ? catalogAccessor()
                                       : (groovy ? "'" : "\"") + options.group + ":" + options.artifact + ":" +
                                             options.version + (groovy ? "'" : "\"");
  const std::vector<std::string> customTypes = debuggableBuildTypes(script);
  // The debug line comes first, and the summary quotes it as lines.front().
  std::vector<std::string> lines{dependencyLine("debug", groovy, notation)};
  for (const std::string& name : customTypes) lines.push_back(dependencyLine(name, groovy, notation));

  std::vector<std::string> markers;
  TextEdits edits;
  const CodeMask mask = codeMask(script);
  // Only a top-level dependencies block is used, so one nested in buildscript is passed over. New
  // lines take the block's indentation, or four spaces when the block has no non-blank inner line.
  if (const std::optional<Block> block = findBlock("dependencies", script, mask, 0, script.size())) {
    const std::string indent = blockIndent(script, *block).value_or("    ");
    std::string added;
    for (const std::string& line : lines) added += indent + line + "\n";
    const std::size_t closingLine = lineStart(script, block->close);
    // When the closing brace stands alone on a later line, the new lines go just above it;
    // otherwise, as in "dependencies { implementation(x) }", the block is rewritten one statement
    // per line, with the new lines after the old ones.
    if (block->open < closingLine && isBlankRange(script, closingLine, block->close)) {
      edits.add(closingLine, closingLine, added);
    } else {
      edits.add(block->open, block->close + 1, "{\n" + reflowBlockItems(script, *block, indent) + added + "}");
    }
  } else {
    // The marker tells the uninstaller that the install made the whole block.
    std::string appended = std::string(appendSeparator(script)) + "dependencies {\n";
    for (const std::string& line : lines) appended += "    " + line + "\n";
    appended += "}\n";
    edits.add(script.size(), script.size(), std::move(appended));
    markers.emplace_back("created:dependencies");
  }
  plan.changes.push_back({path, script, edits.apply(script)});

  // "app/build.gradle" gives "app"; a root script has no folder, and the summary then says "your
  // app".
  const std::string folder = moduleFolderOf(path);
  plan.summary.push_back(path + ": adds " + lines.front() + " so QUIBO is only in debug builds of " +
                         (folder.empty() ? "your app" : folder) + ".");
  if (!customTypes.empty()) {
    std::string joined;
    for (const std::string& name : customTypes) joined += (joined.empty() ? "" : ", ") + name;
    plan.summary.push_back(path + ": also adds it to your debuggable build type" +
                           (customTypes.size() > 1 ? "s" : "") + " " + joined +
                           ", which don't get debugImplementation.");
  }
  // Catalog entries are written only when the added lines use the accessor, so the script never
  // names an entry the catalog lacks.
  if (catalog) {
    PlanPart part = writeCatalogLibrary(files);
    for (FileChange& change : part.changes) plan.changes.push_back(std::move(change));
    for (std::string& line : part.summary) plan.summary.push_back(std::move(line));
    for (std::string& marker : part.markers) markers.push_back(std::move(marker));
  }
  plan.notes.push_back("Sync Gradle and run a debug build. Release builds don't include the library.");
  plan.action = InstallPlan::Action::install;
  // The record carries version 1 and the markers, with the created-block marker ahead of the
  // catalog's when both are present.
  plan.record = InstallRecord{};
  plan.record->kind = InstallerKind::android;
  plan.record->version = 1;
  plan.record->markers = std::move(markers);
  return plan;
}

}  // namespace Kestrel
