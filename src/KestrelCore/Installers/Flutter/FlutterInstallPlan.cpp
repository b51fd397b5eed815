// Adding the helper to a Flutter app: the pubspec entry and the runApp wrap.

#include <algorithm>
#include <array>
#include <type_traits>
#include <variant>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelCore/Installers/Flutter/FlutterPubspecText.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// The reason wrapMain gives when no runApp call needs wrapping and at least one of them had an
// empty argument, so the caller can tell the user why the file was left alone.
constexpr std::string_view emptyArgumentReason = "runApp() has no argument to wrap.";

// Whether YAML reads the text back, unquoted after "key: ", as this same
// string: no comment, no mapping, no indicator, no special word, nothing
// that a reader trims or that breaks the line.
bool isPlainYAMLScalar(std::string_view text) {
  // Empty text, outer spaces and a trailing colon would be lost or misread after "key: "; for
  // example "repo:" would read back as a mapping key, not a string.
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
  // ": " anywhere starts a mapping and " #" starts a comment, so either one inside the text rules
  // out writing it plain.
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  constexpr std::string_view indicators = "{}[],&*!|>'\"%@`#";
  // A leading indicator such as '#', '&' or '{' opens a comment, an anchor or a flow collection
  // instead of a plain string.
  if (indicators.find(text.front()) != std::string_view::npos) return false;
  // '-', '?' and ':' only act as entry, key or value marks when they stand alone or are followed
  // by a space, so "-x" stays plain while "-" and "- x" are quoted.
  if ((text.front() == '-' || text.front() == '?' || text.front() == ':') && (text.size() == 1 || text[1] == ' ')) {
    return false;
  }
  constexpr std::array<std::string_view, 10> specialWords = {"~",    "null", "Null",  "NULL",  "true",
                                                             "True", "TRUE", "false", "False", "FALSE"};
  // These words read back as null or as booleans rather than strings, so they must be quoted.
  if (std::find(specialWords.begin(), specialWords.end(), text) != specialWords.end()) return false;
  std::size_t index = 0;
  // The walk goes by code point, not by byte, so multi-byte UTF-8 passes; control characters, the
  // two Unicode line and paragraph separators and U+FFFD all force quoting.
  while (index < text.size()) {
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    if (UnicodeText::generalCategory(c) == UnicodeText::GeneralCategory::Cc || c == 0x2028 || c == 0x2029 ||
        c == 0xFFFD) {
      return false;
    }
  }
  return true;
}

// The text as a YAML value: as it stands when that reads back the same,
// else double-quoted with escapes.
std::string yamlScalar(std::string_view text) {
  if (isPlainYAMLScalar(text)) return std::string(text);
  std::string out = "\"";
  std::size_t index = 0;
  while (index < text.size()) {
    const char32_t c = UnicodeText::nextCodePoint(text, index);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case 0x2028: out += "\\L"; break;
      case 0x2029: out += "\\P"; break;
      default:
        // C0 and C1 controls without a named escape become two-digit \x escapes; c is below 0x100
        // here, so two hex digits hold it, e.g. 0x85 gives \x85.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          constexpr std::string_view digits = "0123456789ABCDEF";
          out += "\\x";
          out += digits[(c >> 4) & 0xF];
          out += digits[c & 0xF];
        } else {
          UnicodeText::appendUTF8(out, c);
        }
    }
  }
  out += '"';
  return out;
}

// The pubspec with the package added under dev_dependencies, and whether the
// section had to be created.
std::pair<std::string, bool> pubspecWithPackage(std::string_view pubspec, const FlutterInstaller& installer) {
  // A trailing line feed leaves an empty last piece; it is popped so a block appended at the end
  // lands before it, and the line feed is added back after joining.
  std::vector<std::string> lines = SeparatedText::pieces(pubspec, '\n');
  const bool finalFeed = lines.back().empty();
  if (finalFeed) lines.pop_back();
  bool created = false;
  if (std::optional<FlutterInstaller::Section> section = FlutterInstaller::findSection(lines, "dev_dependencies")) {
    // The entry goes right after the section's last member line, at its members' indentation, or
    // at two spaces when the section has no member yet.
    const std::vector<std::string> entry = installer.pubspecEntry(section->indent.value_or("  "));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section->last) + 1, entry.begin(), entry.end());
  } else {
    created = true;
    std::vector<std::string> block{"dev_dependencies:"};
    const std::vector<std::string> entry = installer.pubspecEntry("  ");
    block.insert(block.end(), entry.begin(), entry.end());
    const auto flutter = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
      return FlutterPubspecText::isSectionHeader(line, "flutter");
    });
    // A created section goes above the flutter: header with an empty line after it, else at the
    // file's end after an empty line; removeEmptyCreatedSection looks for exactly these empty
    // lines.
    if (flutter != lines.end()) {
      block.emplace_back();
      lines.insert(flutter, block.begin(), block.end());
    } else {
      if (!lines.empty() && !UnicodeText::trimmedWhiteSpace(lines.back()).empty()) lines.emplace_back();
      lines.insert(lines.end(), block.begin(), block.end());
    }
  }
  std::string text = SeparatedText::joined(lines, "\n");
  if (finalFeed) text += '\n';
  return {std::move(text), created};
}

// What a runApp call's argument asks of the wrap.
enum class CallArgument { empty, wrapped, unwrapped };

// Walks the text's runApp calls in order, each search going on after the
// previous call's closing parenthesis, until `visit` says to stop.
template <typename Visit>
void walkRunAppCalls(const FlutterInstaller::DartCode& code, const Visit& visit) {
  std::size_t offset = 0;
  while (std::optional<FlutterInstaller::CallLocation> call = code.findCall("runApp", offset)) {
    const std::string_view argument =
        UnicodeText::trimmedWhiteSpace(code.text().substr(call->open + 1, call->close - call->open - 1));
    // The argument is trimmed before it is judged, so runApp(  ) counts as empty; one beginning
    // with the wrap call or naming a variable assigned from it counts as wrapped, anything else as
    // unwrapped.
    CallArgument kind = CallArgument::unwrapped;
    if (argument.empty()) {
      kind = CallArgument::empty;
    } else if (argument.starts_with(FlutterInstaller::wrapCall) || code.isWrappedVariable(argument)) {
      kind = CallArgument::wrapped;
    }
    if (!visit(*call, kind)) return;
    // Resuming after the closing parenthesis means runApp calls nested inside this call's argument
    // are never visited.
    offset = call->close + 1;
  }
}

}  // namespace

FlutterPackageSource FlutterInstaller::source() const {
  // Without a requested source, the default is the package repository pinned to the tag derived
  // from this installer's version.
  if (requestedSource) return *requestedSource;
  return FlutterPackageSource::git(std::string(FlutterPackageSource::packageURL), FlutterPackageSource::tag(version));
}

std::vector<std::string> FlutterInstaller::pubspecEntry(std::string_view indent) const {
  const std::string i(indent);
  const std::string d = i + "  ";
  const std::string name = i + std::string(packageName);
  // Example with indent "  " and a git source with a ref: "  quibo_flutter:", "    git:", "
  // url: …", "      ref: …"; the Hosted case is the single line with a caret on version.
  return std::visit(
      [&](const auto& value) -> std::vector<std::string> {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, FlutterPackageSource::Hosted>) {
          return {name + ": ^" + version};
        } else if constexpr (std::is_same_v<Case, FlutterPackageSource::HostedAt>) {
          return {name + ":", d + "hosted: " + yamlScalar(value.url), d + "version: ^" + version};
        } else if constexpr (std::is_same_v<Case, FlutterPackageSource::Path>) {
          return {name + ":", d + "path: " + yamlScalar(value.folder)};
        } else {
          std::vector<std::string> lines{name + ":", d + "git:", d + "  url: " + yamlScalar(value.url)};
          if (value.ref) lines.push_back(d + "  ref: " + yamlScalar(*value.ref));
          return lines;
        }
      },
      source().value);
}

std::string FlutterInstaller::sourceLabel() const {
  return std::visit(
      [&](const auto& value) -> std::string {
        using Case = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<Case, FlutterPackageSource::Hosted>) {
          return std::string(publicSiteName) + ", ^" + version;
        } else if constexpr (std::is_same_v<Case, FlutterPackageSource::HostedAt>) {
          return value.url + ", ^" + version;
        } else if constexpr (std::is_same_v<Case, FlutterPackageSource::Path>) {
          return "from " + value.folder;
        } else {
          return "from " + value.url + (value.ref ? " at " + *value.ref : std::string());
        }
      },
      source().value);
}

std::optional<FlutterInstaller::Section> FlutterInstaller::findSection(const std::vector<std::string>& lines,
                                                                       std::string_view name) {
  const auto header = std::find_if(lines.begin(), lines.end(), [name](const std::string& line) {
    return FlutterPubspecText::isSectionHeader(line, name);
  });
  if (header == lines.end()) return std::nullopt;
  Section section;
  section.header = static_cast<std::size_t>(header - lines.begin());
  section.last = section.header;
  for (std::size_t i = section.header + 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    // A line starting with anything but a space, tab or '#' is the next top-level key and ends the
    // section; a comment at column 0 does not end it.
    if (!line.empty() && line.front() != ' ' && line.front() != '\t' && line.front() != '#') break;
    const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(line);
    // Blank and comment lines are passed over without moving last, so an insertion after last goes
    // before any trailing blanks or comments of the section.
    if (trimmed.empty() || trimmed.front() == '#') continue;
    section.last = i;
    // The indentation comes from the first member line only; later members with other indents do
    // not change it.
    if (!section.indent) section.indent = line.substr(0, line.find_first_not_of(" \t"));
  }
  return section;
}

FlutterInstaller::WrapResult FlutterInstaller::wrapMain(std::string_view text) {
  // Every call is planned from one reading of the text: a wrap adds code
  // between code bytes and changes nothing any later call is found or judged
  // by, so the calls stand where they stood and the wraps go in as one set
  // of insertions.
  const DartCode code(text);
  std::vector<CallLocation> toWrap;
  bool seen = false;
  bool emptyArgument = false;
  walkRunAppCalls(code, [&](const CallLocation& call, CallArgument argument) {
    seen = true;
    if (argument == CallArgument::empty) emptyArgument = true;
    if (argument == CallArgument::unwrapped) toWrap.push_back(call);
    return true;
  });
  // No runApp call at all gets its own reason; calls that are all wrapped give no change, with a
  // reason only if one was empty; otherwise each unwrapped call is wrapped.
  if (!seen) return {false, std::string(text), "has no runApp(...) call to wrap."};
  if (toWrap.empty()) {
    return {false, std::string(text), emptyArgument ? std::optional<std::string>(emptyArgumentReason) : std::nullopt};
  }
  std::string wrapped;
  // Each wrap adds the wrap call's text and one ')', so this reserve is exactly the final size
  // before any import line.
  wrapped.reserve(text.size() + toWrap.size() * (wrapCall.size() + 1));
  std::size_t copied = 0;
  // Example: for runApp(MyApp()) with open 6 and close 14, this copies "runApp(", adds the wrap
  // call, copies "MyApp()" and a ')', and leaves copied at 14 so the original ')' follows:
  // runApp(QuiboFlutter.wrap(MyApp())).
  for (const CallLocation& call : toWrap) {
    wrapped.append(text.substr(copied, call.open + 1 - copied));
    wrapped.append(wrapCall);
    wrapped.append(text.substr(call.open + 1, call.close - call.open - 1));
    wrapped += ')';
    copied = call.close;
  }
  wrapped.append(text.substr(copied));
  // The import line is added only when the package's import path appears nowhere in the text, so a
  // file that already imports it gets no second import.
  if (wrapped.find("package:quibo_flutter/quibo_flutter.dart") == std::string::npos) {
    wrapped = addingImport(importLine, wrapped);
  }
  return {true, std::move(wrapped), std::nullopt};
}

bool FlutterInstaller::isWrapped(std::string_view text) { return text.find(wrapCall) != std::string_view::npos; }

bool FlutterInstaller::hasUnwrappedRunApp(std::string_view text) {
  bool unwrapped = false;
  walkRunAppCalls(DartCode(text), [&unwrapped](const CallLocation&, CallArgument argument) {
    // The walk stops at the first unwrapped call; an empty argument never counts as unwrapped.
    unwrapped = argument == CallArgument::unwrapped;
    return !unwrapped;
  });
  return unwrapped;
}

std::vector<FlutterInstaller::Entry> FlutterInstaller::entryFiles(const std::string& dir, const ListFolder& list,
                                                                  const IsFolder& isDirectory, const ReadText& read) {
  std::vector<std::string> paths;
  FlutterPubspecText::walkDartFiles(dir, list, isDirectory, true, 400,
                                    [&paths](const std::string& path) { paths.push_back(path); });
  std::vector<Entry> candidates;
  for (const std::string& path : paths) {
    std::optional<std::string> text = read(path);
    // The substring test cheaply rules out most files; findCall then requires a runApp call in
    // code, not only in comments or strings, while a file holding the wrap call is kept either
    // way.
    if (!text || text->find("runApp") == std::string::npos) continue;
    if (isWrapped(*text) || findCall("runApp", *text, 0)) candidates.push_back({path, std::move(*text)});
  }
  std::vector<Entry> chosen;
  // Files whose name starts with main win; otherwise a lone candidate is taken; with several and
  // none named main, only the already wrapped ones are returned, which can be none.
  for (const Entry& candidate : candidates) {
    if (PathText::lastComponent(candidate.path).starts_with("main")) chosen.push_back(candidate);
  }
  if (!chosen.empty()) return chosen;
  if (candidates.size() == 1) return candidates;
  for (Entry& candidate : candidates) {
    if (isWrapped(candidate.text)) chosen.push_back(std::move(candidate));
  }
  return chosen;
}

InstallPlan FlutterInstaller::plan(const std::string& pubspecPath, std::string_view pubspec,
                                   const std::vector<Entry>& entries) const {
  if (!FlutterPubspecText::isFlutterApp(pubspec)) {
    throw InstallerError::unsupported("This pubspec.yaml isn't a Flutter app.");
  }
  const std::string folder = FlutterPubspecText::folderOf(pubspecPath);
  InstallPlan plan{.kind = InstallerKind::flutter, .action = InstallPlan::Action::install, .workingDirectory = "."};
  InstallRecord record;
  record.kind = InstallerKind::flutter;
  bool pubspecChanged = false;
  // A pubspec that already lists the package is left alone, so planning again adds no second
  // entry.
  if (!FlutterPubspecText::listsPackage(pubspec)) {
    auto [text, made] = pubspecWithPackage(pubspec, *this);
    plan.changes.push_back({pubspecPath, std::string(pubspec), std::move(text)});
    plan.summary.push_back(pubspecPath + ": adds " + std::string(packageName) + " to dev_dependencies (" +
                           sourceLabel() + ").");
    // The marker lets uninstallPlan take the dev_dependencies header out again only when this
    // install created it.
    if (made) record.markers.emplace_back(createdSectionMarker);
    pubspecChanged = true;
  }
  for (const Entry& entry : entries) {
    WrapResult result = wrapMain(entry.text);
    if (result.changed) {
      plan.changes.push_back({entry.path, entry.text, std::move(result.source)});
      plan.summary.push_back(entry.path + ": wraps runApp with QuiboFlutter.wrap, so QUIBO is only active in debug builds.");
      record.markers.emplace_back(wrappedMarker);
    } else if (result.reason) {
      plan.notes.push_back(entry.path + ": " + *result.reason + " Wrap your root widget by hand:\n\n" +
                           std::string(wrapHint));
    }
  }
  if (entries.empty()) {
    plan.notes.push_back("QUIBO found no Dart file under lib that calls runApp(...). Wrap your root widget by hand:\n\n" +
                         std::string(wrapHint));
  }
  // With nothing to change and nothing to say, the plan is returned bare: no command, no record,
  // working directory "."; an app already fully installed ends here.
  if (plan.changes.empty() && plan.notes.empty()) return plan;
  // flutter pub get is only queued when the pubspec was edited, and it runs from the pubspec's
  // folder.
  if (pubspecChanged) plan.commands.push_back({"flutter", "pub", "get"});
  plan.workingDirectory = folder.empty() ? "." : folder;
  plan.notes.emplace_back(zeroInstallSummary);
  plan.record = std::move(record);
  return plan;
}

InstallPlan FlutterInstaller::plan(const std::string& pubspecPath, std::string_view pubspec,
                                   const std::string& mainPath, const std::optional<std::string>& main) const {
  std::vector<Entry> entries;
  // An absent main text gives no entries, so the plan carries the note that no runApp file was
  // found.
  if (main) entries.push_back({mainPath, *main});
  return plan(pubspecPath, pubspec, entries);
}

}  // namespace Kestrel
