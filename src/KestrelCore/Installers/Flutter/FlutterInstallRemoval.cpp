// A Flutter app's install status and the removal of the helper.

#include <algorithm>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelCore/Installers/Flutter/FlutterPubspecText.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view wrapName = "QuiboFlutter.wrap";

std::size_t leadingBlanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? line.size() : first;
}

bool isBlankLine(std::string_view line) { return UnicodeText::trimmedWhiteSpace(line).empty(); }

// Whether a wrap's argument holds a second one: a comma at depth 0 that
// anything but blanks follows. A trailing comma alone is one argument.
bool hasSecondArgument(std::string_view argument) {
  const FlutterInstaller::CodeMask mask = FlutterInstaller::codeMask(argument);
  int depth = 0;
  for (std::size_t i = 0; i < argument.size(); ++i) {
    if (!mask[i]) continue;
    const char c = argument[i];
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      --depth;
    } else if (c == ',' && depth == 0 && !isBlankLine(argument.substr(i + 1))) {
      return true;
    }
  }
  return false;
}

// Whether two bytes left next to each other by taking out what stood between
// them read on as before: no comment or string opens across them and no wrap
// name forms across them. A wrap's bytes are code between code, so the rest
// of the text keeps its mask and its other parentheses their partners unless
// one of these forms. Some of the cases refused here would read the same
// either way; those are only read anew.
bool meetCleanly(std::string_view text, const FlutterInstaller::DartCode& code, std::size_t left, std::size_t right) {
  const char l = text[left];
  const char r = text[right];
  const bool quote = r == '\'' || r == '"';
  const auto isNameByte = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.'; };
  const bool identifier = isNameByte(l) || l == '_' || (l >= '0' && l <= '9');
  if (code.isCode(left) && l == '/' && (r == '/' || r == '*')) return false;  // a comment opens
  if (!code.isCode(left) && l == r && quote) return false;  // a closing quote and an opening one: maybe three
  if (l == 'r' && quote) return false;                      // a raw prefix
  if (r == 'r' && identifier) return false;                 // a raw prefix no longer
  return !(isNameByte(l) && isNameByte(r));                 // a name across them
}

// Takes the package's entry out: its line and the deeper lines below it.
bool removePackageEntry(std::vector<std::string>& lines) {
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [](const std::string& line) { return FlutterPubspecText::lineNamesPackage(line); });
  if (found == lines.end()) return false;
  const std::size_t indent = leadingBlanks(*found);
  auto end = found + 1;
  while (end != lines.end() && !isBlankLine(*end) && leadingBlanks(*end) > indent) ++end;
  lines.erase(found, end);
  return true;
}

// Takes out the dev_dependencies header the install created once nothing
// is left below it, with the empty line that separated it.
void removeEmptyCreatedSection(std::vector<std::string>& lines) {
  const std::optional<FlutterInstaller::Section> section = FlutterInstaller::findSection(lines, "dev_dependencies");
  if (!section || section->indent) return;
  const std::size_t header = section->header;
  if (header + 1 < lines.size() && isBlankLine(lines[header + 1])) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.begin() + static_cast<std::ptrdiff_t>(header) + 2);
  } else if (header > 0 && isBlankLine(lines[header - 1])) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header) - 1, lines.begin() + static_cast<std::ptrdiff_t>(header) + 1);
  } else {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header));
  }
}

}  // namespace

InstallStatus FlutterInstaller::status(std::string_view pubspec, const std::vector<Entry>& entries) {
  if (!FlutterPubspecText::listsPackage(pubspec)) return InstallStatus::notInstalled();
  std::vector<std::string> missing;
  for (const Entry& entry : entries) {
    if (hasUnwrappedRunApp(entry.text)) missing.push_back(entry.path + ": wraps runApp with QuiboFlutter.wrap.");
  }
  return missing.empty() ? InstallStatus::installed() : InstallStatus::partial(std::move(missing));
}

InstallStatus FlutterInstaller::status(std::string_view pubspec, const std::optional<std::string>& main) {
  std::vector<Entry> entries;
  if (main) entries.push_back({"lib/main.dart", *main});
  return status(pubspec, entries);
}

std::vector<FlutterInstaller::Entry> FlutterInstaller::wrappedFiles(const std::string& dir, const ListFolder& list,
                                                                    const IsFolder& isDirectory, const ReadText& read) {
  std::vector<Entry> found;
  FlutterPubspecText::walkDartFiles(dir, list, isDirectory, false, 800, [&](const std::string& path) {
    std::optional<std::string> text = read(path);
    if (text && isWrapped(*text)) found.push_back({path, std::move(*text)});
  });
  return found;
}

FlutterInstaller::UnwrapResult FlutterInstaller::unwrapMain(std::string_view text) {
  // Each wrap taken out changes the text the next search reads. The wraps
  // are taken out of one reading of the text, marked rather than cut, for as
  // long as that reading holds: while what is left reads as it did and no
  // search needs a byte taken out. Otherwise the text is cut and read anew
  // from where the search stands, which only nested or crowded wraps need.
  std::string current(text);
  std::optional<std::string> kept;
  std::size_t offset = 0;
  for (;;) {
    const DartCode code(current);
    std::vector<bool> takenOut(current.size(), false);
    bool cut = false;
    bool readAgain = false;
    for (;;) {
      const CallSearch search = code.findCall(wrapName, offset, takenOut);
      readAgain = search.unreadable;
      if (!search.call) break;
      const CallLocation& call = *search.call;
      const std::string_view argument = std::string_view(current).substr(call.open + 1, call.close - call.open - 1);
      if (hasSecondArgument(argument)) {
        kept = "QuiboFlutter.wrap(...) has more than one argument, so it was left in place.";
        offset = call.close + 1;
        continue;
      }
      std::fill(takenOut.begin() + static_cast<std::ptrdiff_t>(call.name),
                takenOut.begin() + static_cast<std::ptrdiff_t>(call.open) + 1, true);
      takenOut[call.close] = true;
      cut = true;
      offset = call.open + 1;
      // The bytes that now meet: the one before the name and the argument's
      // first, the argument's last and the one after the closing parenthesis
      // (for an empty argument, the one before the name and the one after).
      const bool before = call.name > 0;
      const bool after = call.close + 1 < current.size();
      const bool empty = call.open + 1 == call.close;
      const bool clean =
          empty ? !before || !after || meetCleanly(current, code, call.name - 1, call.close + 1)
                : (!before || meetCleanly(current, code, call.name - 1, call.open + 1)) &&
                      (!after || meetCleanly(current, code, call.close - 1, call.close + 1));
      if (!clean) {
        readAgain = true;
        break;
      }
    }
    if (!cut) break;
    std::string rest;
    rest.reserve(current.size());
    std::size_t restOffset = 0;
    for (std::size_t i = 0; i < current.size(); ++i) {
      if (i < offset && !takenOut[i]) ++restOffset;
      if (!takenOut[i]) rest += current[i];
    }
    current = std::move(rest);
    offset = restOffset;
    if (!readAgain) break;
  }
  if (!kept) {
    std::vector<std::string> lines = SeparatedText::pieces(current, '\n');
    const auto removed = std::remove_if(lines.begin(), lines.end(), [](const std::string& line) {
      return UnicodeText::trimmedWhiteSpace(line) == importLine;
    });
    if (removed != lines.end()) {
      lines.erase(removed, lines.end());
      current = SeparatedText::joined(lines, "\n");
    }
  }
  const bool changed = current != text;
  return {changed, std::move(current), std::move(kept)};
}

InstallPlan FlutterInstaller::uninstallPlan(const std::string& pubspecPath, std::string_view pubspec,
                                            const std::optional<InstallRecord>& record,
                                            const std::optional<std::vector<Entry>>& entries, bool /*noEntries*/) {
  InstallPlan plan{.kind = InstallerKind::flutter, .action = InstallPlan::Action::uninstall, .workingDirectory = "."};
  std::vector<std::string> lines = SeparatedText::pieces(pubspec, '\n');
  const bool pubspecChanged = removePackageEntry(lines);
  if (pubspecChanged) {
    if (hasMarker(record, createdSectionMarker)) removeEmptyCreatedSection(lines);
    plan.changes.push_back({pubspecPath, std::string(pubspec), SeparatedText::joined(lines, "\n")});
    plan.summary.push_back(pubspecPath + ": removes " + std::string(packageName) + ".");
  }
  for (const Entry& entry : entries.value_or(std::vector<Entry>{})) {
    UnwrapResult result = unwrapMain(entry.text);
    if (result.changed) {
      plan.changes.push_back({entry.path, entry.text, std::move(result.source)});
      plan.summary.push_back(entry.path + ": takes QuiboFlutter.wrap and its import out.");
    }
    if (result.kept) plan.notes.push_back(entry.path + ": " + *result.kept);
  }
  if (pubspecChanged && (!entries || entries->empty())) {
    plan.notes.emplace_back("Remove QuiboFlutter.wrap from your entry file too.");
  }
  if (plan.changes.empty() && plan.notes.empty()) return plan;
  if (pubspecChanged) plan.commands.push_back({"flutter", "pub", "get"});
  const std::string folder = FlutterPubspecText::folderOf(pubspecPath);
  plan.workingDirectory = folder.empty() ? "." : folder;
  return plan;
}

InstallPlan FlutterInstaller::uninstallPlan(const std::string& pubspecPath, std::string_view pubspec,
                                            const std::optional<InstallRecord>& record, const std::string& mainPath,
                                            const std::optional<std::string>& main) {
  std::optional<std::vector<Entry>> entries;
  if (main) entries = std::vector<Entry>{{mainPath, *main}};
  return uninstallPlan(pubspecPath, pubspec, record, entries, !main);
}

}  // namespace Kestrel
