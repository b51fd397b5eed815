#pragma once
// The iOS side of a Flutter app: the local-network usage description and
// Bonjour services (and the voice descriptions when voice is on) in the
// runner's Info.plist, which a real iPhone needs to find the Mac. The plugin
// itself comes in through CocoaPods, so nothing else is edited.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/FileChange.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"

namespace Kestrel {

class FlutterIOSInstaller {
 public:
  static constexpr std::string_view plistRelativePath = "ios/Runner/Info.plist";

  // What planning the keys gives: the change and its record when something
  // is added, or only a note when the file cannot be edited.
  struct Edit {
    std::optional<FileChange> change;
    std::optional<InstallRecord::PlistEdit> record;
    std::vector<std::string> summary;
    std::vector<std::string> notes;

    friend bool operator==(const Edit&, const Edit&) = default;
  };

  explicit FlutterIOSInstaller(XcodeInstallOptions installOptions) : options(std::move(installOptions)) {}

  XcodeInstallOptions options;

  // `plist` is the file's text, none when it is missing or unreadable.
  Edit plan(const std::string& plistPath, const std::optional<std::string>& plist) const;
  // Takes out what the record says the install added; without a record, the
  // usage keys that still hold our texts and our service types.
  std::optional<FileChange> uninstall(const std::string& plistPath, const std::optional<std::string>& plist,
                                      const std::optional<InstallRecord::PlistEdit>& record) const;
  InstallStatus status(const std::optional<std::string>& plist) const;
};

}  // namespace Kestrel
