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

constexpr std::string_view wrapCall = "QuiboFlutter.wrap(";
constexpr std::string_view emptyArgumentReason = "runApp() has no argument to wrap.";

// Whether YAML reads the text back, unquoted after "key: ", as this same
// string: no comment, no mapping, no indicator, no special word, nothing
// that a reader trims or that breaks the line.
bool isPlainYAMLScalar(std::string_view text) {
  if (text.empty() || text.front() == ' ' || text.back() == ' ' || text.back() == ':') return false;
  if (text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos) return false;
  constexpr std::string_view indicators = "{}[],&*!|>'\"%@`#";
  if (indicators.find(text.front()) != std::string_view::npos) return false;
  if ((text.front() == '-' || text.front() == '?' || text.front() == ':') && (text.size() == 1 || text[1] == ' ')) {
    return false;
  }
  constexpr std::array<std::string_view, 10> specialWords = {"~",    "null", "Null",  "NULL",  "true",
                                                             "True", "TRUE", "false", "False", "FALSE"};
  if (std::find(specialWords.begin(), specialWords.end(), text) != specialWords.end()) return false;
  std::size_t index = 0;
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
  std::vector<std::string> lines = SeparatedText::pieces(pubspec, '\n');
  const bool finalFeed = lines.back().empty();
  if (finalFeed) lines.pop_back();
  bool created = false;
  if (std::optional<FlutterInstaller::Section> section = FlutterInstaller::findSection(lines, "dev_dependencies")) {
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

// The runApp calls' arguments: whether one still needs the wrap.
bool hasUnwrappedCall(std::string_view text, const FlutterInstaller::CodeMask& mask) {
  std::size_t offset = 0;
  while (std::optional<FlutterInstaller::CallLocation> call = FlutterInstaller::findCall("runApp", text, offset, mask)) {
    const std::string_view argument =
        UnicodeText::trimmedWhiteSpace(text.substr(call->open + 1, call->close - call->open - 1));
    if (!argument.empty() && !argument.starts_with(wrapCall) && !FlutterInstaller::isWrappedVariable(argument, text, mask)) {
      return true;
    }
    offset = call->close + 1;
  }
  return false;
}

}  // namespace

FlutterPackageSource FlutterInstaller::source() const {
  if (requestedSource) return *requestedSource;
  return FlutterPackageSource::git(std::string(FlutterPackageSource::packageURL), FlutterPackageSource::tag(version));
}

std::vector<std::string> FlutterInstaller::pubspecEntry(std::string_view indent) const {
  const std::string i(indent);
  const std::string d = i + "  ";
  const std::string name = i + std::string(packageName);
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
    if (!line.empty() && line.front() != ' ' && line.front() != '\t' && line.front() != '#') break;
    const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(line);
    if (trimmed.empty() || trimmed.front() == '#') continue;
    section.last = i;
    if (!section.indent) section.indent = line.substr(0, line.find_first_not_of(" \t"));
  }
  return section;
}

FlutterInstaller::WrapResult FlutterInstaller::wrapMain(std::string_view text) {
  std::string current(text);
  // Wrapping inserts code between code bytes and leaves every neighbour as it
  // was, so the mask of the rest stays true and is kept up to date in place.
  CodeMask mask = codeMask(current);
  std::size_t offset = 0;
  bool seen = false;
  bool wrapped = false;
  bool emptyArgument = false;
  while (std::optional<CallLocation> call = findCall("runApp", current, offset, mask)) {
    seen = true;
    const std::string_view argument = UnicodeText::trimmedWhiteSpace(
        std::string_view(current).substr(call->open + 1, call->close - call->open - 1));
    if (argument.empty()) {
      emptyArgument = true;
    } else if (!argument.starts_with(wrapCall) && !isWrappedVariable(argument, current, mask)) {
      current.insert(call->close, ")");
      mask.insert(mask.begin() + static_cast<std::ptrdiff_t>(call->close), true);
      current.insert(call->open + 1, wrapCall);
      mask.insert(mask.begin() + static_cast<std::ptrdiff_t>(call->open) + 1, wrapCall.size(), true);
      wrapped = true;
      offset = call->close + wrapCall.size() + 2;
      continue;
    }
    offset = call->close + 1;
  }
  if (!seen) return {false, std::string(text), "has no runApp(...) call to wrap."};
  if (!wrapped) {
    return {false, std::string(text), emptyArgument ? std::optional<std::string>(emptyArgumentReason) : std::nullopt};
  }
  if (current.find("package:quibo_flutter/quibo_flutter.dart") == std::string::npos) {
    current = addingImport(importLine, current);
  }
  return {true, std::move(current), std::nullopt};
}

bool FlutterInstaller::isWrapped(std::string_view text) { return text.find(wrapCall) != std::string_view::npos; }

bool FlutterInstaller::hasUnwrappedRunApp(std::string_view text) { return hasUnwrappedCall(text, codeMask(text)); }

std::vector<FlutterInstaller::Entry> FlutterInstaller::entryFiles(const std::string& dir, const ListFolder& list,
                                                                  const IsFolder& isDirectory, const ReadText& read) {
  std::vector<std::string> paths;
  FlutterPubspecText::walkDartFiles(dir, list, isDirectory, true, 400,
                                    [&paths](const std::string& path) { paths.push_back(path); });
  std::vector<Entry> candidates;
  for (const std::string& path : paths) {
    std::optional<std::string> text = read(path);
    if (!text || text->find("runApp") == std::string::npos) continue;
    if (isWrapped(*text) || findCall("runApp", *text, 0)) candidates.push_back({path, std::move(*text)});
  }
  std::vector<Entry> chosen;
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
  if (!FlutterPubspecText::listsPackage(pubspec)) {
    auto [text, made] = pubspecWithPackage(pubspec, *this);
    plan.changes.push_back({pubspecPath, std::string(pubspec), std::move(text)});
    plan.summary.push_back(pubspecPath + ": adds " + std::string(packageName) + " to dev_dependencies (" +
                           sourceLabel() + ").");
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
  if (plan.changes.empty() && plan.notes.empty()) return plan;
  if (pubspecChanged) plan.commands.push_back({"flutter", "pub", "get"});
  plan.workingDirectory = folder.empty() ? "." : folder;
  plan.notes.emplace_back(zeroInstallSummary);
  plan.record = std::move(record);
  return plan;
}

InstallPlan FlutterInstaller::plan(const std::string& pubspecPath, std::string_view pubspec,
                                   const std::string& mainPath, const std::optional<std::string>& main) const {
  std::vector<Entry> entries;
  if (main) entries.push_back({mainPath, *main});
  return plan(pubspecPath, pubspec, entries);
}

}  // namespace Kestrel
