// A Flutter app's install status and the removal of the helper.

#include <algorithm>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"
#include "KestrelCore/Installers/Flutter/FlutterPubspecText.hpp"
#include "KestrelCore/Installers/Flutter/FlutterWrapRemoval.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Counts leading spaces and tabs; a line of only blanks counts as its whole length.
std::size_t leadingBlanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? line.size() : first;
}

bool isBlankLine(std::string_view line) { return UnicodeText::trimmedWhiteSpace(line).empty(); }

// Takes the package's entry out: its line and the deeper lines below it.
bool removePackageEntry(std::vector<std::string>& lines) {
  // Only the first line naming the package goes. Example: with "  quibo_flutter:" at indent 2, the
  // deeper "    git:" and "      url:" lines go with it, and the next "  flutter_test:" line or a
  // blank line stops the removal.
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
  // A section that still has any member line has an indent and is kept.
  if (!section || section->indent) return;
  const std::size_t header = section->header;
  // The empty line after the header matches the one the install put before flutter:, and the one
  // before it matches the one added when the section was appended at the end.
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
  // Without the package listed, the app counts as not installed whatever its Dart files hold; with
  // it, each entry still holding an unwrapped runApp call is listed as a missing step.
  if (!FlutterPubspecText::listsPackage(pubspec)) return InstallStatus::notInstalled();
  std::vector<std::string> missing;
  for (const Entry& entry : entries) {
    if (hasUnwrappedRunApp(entry.text)) missing.push_back(entry.path + ": wraps runApp with QuiboFlutter.wrap.");
  }
  return missing.empty() ? InstallStatus::installed() : InstallStatus::partial(std::move(missing));
}

InstallStatus FlutterInstaller::status(std::string_view pubspec, const std::optional<std::string>& main) {
  std::vector<Entry> entries;
  // The entry path is fixed as lib/main.dart, wherever the text was actually read from.
  if (main) entries.push_back({"lib/main.dart", *main});
  return status(pubspec, entries);
}

std::vector<FlutterInstaller::Entry> FlutterInstaller::wrappedFiles(const std::string& dir, const ListFolder& list,
                                                                    const IsFolder& isDirectory, const ReadText& read) {
  std::vector<Entry> found;
  FlutterPubspecText::walkDartFiles(dir, list, isDirectory, false, 800, [&](const std::string& path) {
    std::optional<std::string> text = read(path);
    // Every file the walk reaches is read and tested for the wrap text, not only files that call
    // runApp.
    if (text && isWrapped(*text)) found.push_back({path, std::move(*text)});
  });
  return found;
}

FlutterInstaller::UnwrapResult FlutterInstaller::unwrapMain(std::string_view text) {
  FlutterWrapRemoval removal = FlutterWrapRemoval::of(text);
  std::string current = std::move(removal.text);
  std::optional<std::string> kept;
  // When a wrap with several arguments stays, the import stays with it, since the kept call still
  // needs the package.
  if (removal.keptOne) {
    kept = "QuiboFlutter.wrap(...) has more than one argument, so it was left in place.";
  } else {
    std::vector<std::string> lines = SeparatedText::pieces(current, '\n');
    const auto removed = std::remove_if(lines.begin(), lines.end(), [](const std::string& line) {
      return UnicodeText::trimmedWhiteSpace(line) == importLine;
    });
    // The text is only rejoined when a line was removed, and changed compares against the input,
    // so an untouched file yields no change.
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
  // The pubspec round-trips through pieces and joined, so a trailing line feed survives as an
  // empty last piece.
  const bool pubspecChanged = removePackageEntry(lines);
  if (pubspecChanged) {
    // The header is only considered for removal with the install's marker, so a dev_dependencies
    // section the user already had is kept even when emptied.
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
  // When the pubspec changed but no entry text was given, or the list was empty, the user is asked
  // to take the wrap out by hand.
  if (pubspecChanged && (!entries || entries->empty())) {
    plan.notes.emplace_back("Remove QuiboFlutter.wrap from your entry file too.");
  }
  // With nothing to change or say, the plan is returned bare, with no command and working
  // directory ".".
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
  // A missing main text leaves entries unset rather than empty; both lead to the same hand-removal
  // note.
  if (main) entries = std::vector<Entry>{{mainPath, *main}};
  return uninstallPlan(pubspecPath, pubspec, record, entries, !main);
}

}  // namespace Kestrel
