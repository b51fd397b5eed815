/*
 * Decides which overlay offer the onboarding screen shows and builds its texts. decide walks the
 * facts in a fixed priority, and the text members fill templates with the project name.
 * changeRows, symbol and mainFile turn an install plan's summary lines and paths into short rows,
 * icon names and the file named in the changes title.
 */
#include "KestrelCore/Onboarding/OverlayOffer.hpp"

#include <algorithm>

#include "KestrelCore/Doctor/ProductAddresses.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

// Concatenates with no separators, so callers supply their own spaces and punctuation.
std::string joinedText(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

// The text before the first `marker`, or all of it.
std::string_view cutBefore(std::string_view text, std::string_view marker) {
  const std::size_t at = text.find(marker);
  return at == std::string_view::npos ? text : text.substr(0, at);
}

std::string_view trimmedDotsAndSpaces(std::string_view text) {
  const std::size_t first = text.find_first_not_of(". ");
  if (first == std::string_view::npos) return {};
  // Example: "..done. " gives "done"; text made only of dots and spaces gives an empty view.
  return text.substr(first, text.find_last_not_of(". ") - first + 1);
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [&](std::string_view needle) { return text.find(needle) != std::string_view::npos; });
}

}  // namespace

OverlayOffer OverlayOffer::decide(const Facts& facts) {
  // Order matters: an unchosen project, held facts and a check not yet run each win over install
  // results, and an installed or optional helper wins over a blocked message or a plan.
  if (!facts.projectChosen) return {Kind::noProject, {}};
  if (facts.held) return {Kind::notRead, {}};
  if (!facts.looked) return {Kind::checking, {}};
  if (facts.installed || facts.optional) return {Kind::added, {}};
  if (facts.blockedMessage) return cannot(*facts.blockedMessage);
  if (facts.hasPlan) return {Kind::needed, {}};
  if (facts.error) return cannot(*facts.error);
  // With no plan, block or error known, this falls through to a cannot offer with a fixed reason.
  return cannot("this kind of project isn't one it can change");
}

std::string OverlayOffer::title(std::string_view project) { return joinedText({"Turn on the overlay in ", project}); }

std::string OverlayOffer::addButton(std::string_view project) { return joinedText({"Add to ", project}); }

std::string OverlayOffer::runLine(std::string_view project, const std::optional<std::string>& kind) {
  // kind matches only when present and equal to the label; an absent kind takes the final
  // build-and-run line.
  if (kind == "React Native") return joinedText({"Run ", project, " with npx react-native run-ios (or run-android)"});
  if (kind == "Flutter") return joinedText({"Run ", project, " with flutter run"});
  if (kind == "Android") return joinedText({"Build and run ", project, " from Android Studio"});
  return joinedText({"Build and run ", project, " in Xcode"});
}

std::string OverlayOffer::added(std::string_view, std::string_view runLine) {
  return joinedText({"Added. ", runLine, " to see the overlay."});
}

std::string OverlayOffer::failure(std::string_view project, std::string_view reason) {
  return joinedText({"QUIBO couldn't add the overlay to ", project, ": ", reason, ". Here's how to add it by hand."});
}

std::string OverlayOffer::byHandLink() { return joinedText({ProductAddresses::documentationSite, byHandPath}); }

std::string OverlayOffer::doneWhenSkipped(std::string_view project) {
  return joinedText({"The overlay isn't in ", project, " yet. Add it any time from the menu bar."});
}

std::string OverlayOffer::settingsTitleMissing(std::string_view project) {
  return joinedText({"The overlay isn't in ", project, " yet"});
}

std::string OverlayOffer::overlayAdded(std::string_view project) { return joinedText({"Overlay added to ", project}); }

std::string OverlayOffer::addedStatus(std::string_view project) { return joinedText({"Added to ", project}); }

std::vector<OverlayOffer::ChangeRow> OverlayOffer::changeRows(const std::vector<std::string>& summary) {
  std::vector<ChangeRow> rows;
  for (const std::string& line : summary) {
    std::string_view text = UnicodeText::trimmedWhiteSpace(line);
    // Each marker cuts in turn, so the row keeps only the text before the earliest marker; "Adds
    // the package (for x). Then y" gives "Adds the package".
    for (std::string_view marker : {" (", ". ", "; "}) text = cutBefore(text, marker);
    text = trimmedDotsAndSpaces(text);
    // A line that trims to nothing gives no row, and the icon is chosen from the whole untrimmed
    // line.
    if (!text.empty()) rows.push_back({std::string(text), symbol(line)});
  }
  return rows;
}

std::string OverlayOffer::symbol(std::string_view summaryLine) {
  const std::string line = UnicodeText::lowercased(summaryLine);
  // Checked on the lowercased line with the package words first, so a line that matches both
  // groups gets the package icon.
  if (containsAny(line, {"package", "dependenc", "installs ", "plugin"})) return "shippingbox";
  if (containsAny(line, {"\u203A", ": builds ", "keeps ", "linker"})) return "slider.horizontal.3";
  return "doc.text";
}

std::string OverlayOffer::mainFile(const std::vector<std::string>& paths, std::string_view project) {
  for (const std::string& path : paths) {
    // An .xcodeproj folder anywhere in any path wins over every file name.
    for (const std::string_view part : InstallerPath::components(path)) {
      if (part.ends_with(".xcodeproj")) return std::string(part);
    }
  }
  std::vector<std::string_view> names;
  for (const std::string& path : paths) names.push_back(PathText::lastComponent(path));
  // package.json is preferred over pubspec.yaml when both appear, whatever their order in paths.
  for (std::string_view wanted : {"package.json", "pubspec.yaml"}) {
    if (std::find(names.begin(), names.end(), wanted) != names.end()) return std::string(wanted);
  }
  if (names.empty()) return std::string(project);
  const auto gradle = std::find_if(names.begin(), names.end(), [](std::string_view name) {
    return name.ends_with(".gradle") || name.ends_with(".gradle.kts");
  });
  // Otherwise the first gradle file is used, or else the first path's last component.
  return std::string(gradle != names.end() ? *gradle : names.front());
}

std::string OverlayOffer::changesTitle(std::int64_t count, std::string_view mainFile) {
  // A count of 1 takes the singular, as in "makes 1 change to x".
  return joinedText({"QUIBO makes ", std::to_string(count), count == 1 ? " change" : " changes", " to ", mainFile});
}

std::string OverlayOffer::addingStatus(std::string_view project, std::int64_t done, std::int64_t of) {
  // Progress of zero or below shows no count, and done above of is clamped: 5 of 3 shows "3 of 3".
  if (done <= 0) return joinedText({"Adding to ", project, "\u2026"});
  return joinedText({"Adding to ", project, "\u2026 ", std::to_string(std::min(done, of)), " of ", std::to_string(of)});
}

}  // namespace Kestrel
