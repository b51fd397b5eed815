/*
 * Plans the Flutter app's Info.plist edit for the iOS side: the usage-description keys and the
 * Bonjour services array, added through InfoPlistEditor. plan turns the editor's result into an
 * Edit holding the file change, a summary, and a record of exactly what was added; when the file
 * is missing or unreadable it gives only a note asking for the edit by hand. uninstall removes
 * what the record lists, or every candidate key when there is no record. status reruns plan and
 * reads installed only when plan has nothing left to do.
 */
#include "KestrelCore/Installers/Flutter/FlutterIOSInstaller.hpp"

#include <algorithm>

#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view bonjourKey = "NSBonjourServices";

bool listsKey(const std::vector<std::string>& keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

}  // namespace

FlutterIOSInstaller::Edit FlutterIOSInstaller::plan(const std::string& plistPath,
                                                    const std::optional<std::string>& plist) const {
  // Every note ends with this sentence, so the user can always finish the edit by hand when the
  // file cannot be changed.
  const std::string byHand = "Add NSLocalNetworkUsageDescription and NSBonjourServices (" +
                             SeparatedText::joined(options.bonjourServices, ", ") +
                             ") to ios/Runner/Info.plist by hand: a real iPhone needs them to find your Mac. The "
                             "Simulator does not.";
  Edit edit;
  if (!plist) {
    edit.notes.push_back("ios/Runner/Info.plist wasn't found (run flutter create --platforms ios . in the project "
                         "first). " + byHand);
    return edit;
  }
  InfoPlistEditor::Added added;
  try {
    const InfoPlistEditor editor(*plist);
    added = editor.adding(XcodeInstaller::usageKeys(options), {{std::string(bonjourKey), options.bonjourServices}});
  } catch (const InstallerError& error) {
    edit.notes.push_back("ios/Runner/Info.plist: " + error.description() + ". " + byHand);
    return edit;
  }
  // An unchanged text gives an Edit with no change, summary or note, which status reads as
  // installed.
  if (added.text == *plist) return edit;

  std::vector<std::string> names;
  const auto& keyNames = XcodeInstaller::usageKeyNames();
  // Added keys with no entry in usageKeyNames are left out of the summary's names; the Bonjour key
  // is reported separately below.
  for (const std::string& key : added.keys) {
    if (const auto name = keyNames.find(key); name != keyNames.end()) names.push_back(name->second);
  }
  std::vector<std::string> parts;
  if (!names.empty()) parts.push_back("the " + joinedList(names) + " usage description" + (names.size() > 1 ? "s" : ""));
  if (const auto services = added.arrayValues.find(std::string(bonjourKey)); services != added.arrayValues.end()) {
    parts.push_back(SeparatedText::joined(services->second, ", ") + " to Bonjour services (NSBonjourServices)");
  }
  edit.summary.push_back("ios/Runner/Info.plist: adds " + joinedList(parts) +
                         ". The iOS part of QUIBO needs nothing else: the plugin is linked in by CocoaPods, in Debug "
                         "builds only.");
  edit.change = FileChange{plistPath, *plist, added.text};
  edit.record = InstallRecord::PlistEdit{plistPath, added.keys, added.arrayValues, false};
  return edit;
}

std::optional<FileChange> FlutterIOSInstaller::uninstall(const std::string& plistPath,
                                                         const std::optional<std::string>& plist,
                                                         const std::optional<InstallRecord::PlistEdit>& record) const {
  if (!plist) return std::nullopt;
  const std::vector<XcodeInstaller::UsageKey> candidates = XcodeInstaller::allUsageKeys(options);
  InfoPlistEditor::StringPairs keys;
  std::vector<std::string> removeAnyway;
  std::vector<std::string> services = options.bonjourServices;
  std::vector<std::string> createdArrays;
  // With a record, only the usage keys the install added are offered for removal, and the services
  // come from the recorded array values. NSBonjourServices is named as a created array only if the
  // install added the key itself.
  if (record) {
    for (const XcodeInstaller::UsageKey& candidate : candidates) {
      if (listsKey(record->addedKeys, candidate.first)) keys.push_back(candidate);
    }
    removeAnyway = record->addedKeys;
    if (const auto added = record->addedArrayValues.find(std::string(bonjourKey));
        added != record->addedArrayValues.end()) {
      services = added->second;
    }
    if (listsKey(record->addedKeys, bonjourKey)) createdArrays.emplace_back(bonjourKey);
  } else {
    // Without a record, every candidate usage key is offered for removal, along with the
    // configured services.
    keys = candidates;
  }
  std::string after;
  try {
    const InfoPlistEditor editor(*plist);
    after = editor.removing(keys, removeAnyway, {{std::string(bonjourKey), services}}, createdArrays);
  } catch (const InstallerError&) {
    return std::nullopt;
  }
  if (after == *plist) return std::nullopt;
  return FileChange{plistPath, *plist, std::move(after)};
}

InstallStatus FlutterIOSInstaller::status(const std::optional<std::string>& plist) const {
  if (!plist) return InstallStatus::notInstalled();
  const Edit edit = plan(std::string(plistRelativePath), plist);
  // A note here means the plist could not be parsed, and that still counts as not installed.
  if (edit.change || !edit.notes.empty()) return InstallStatus::notInstalled();
  return InstallStatus::installed();
}

}  // namespace Kestrel
