#pragma once
// The Xcode installer: adds the helper package to an app project's debug
// builds as text edits of its project file and Info.plist files, and takes
// it out again. This part holds the small rules its planners share.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"

namespace Kestrel {

class XcodeInstaller {
 public:
  // A helper package reference found in a project file, with the comment
  // Xcode writes after its id wherever the project refers to it.
  struct PackageRef {
    std::string id;
    std::string comment;

    friend bool operator==(const PackageRef&, const PackageRef&) = default;
  };

  explicit XcodeInstaller(XcodeInstallOptions installOptions) : options(std::move(installOptions)) {}

  XcodeInstallOptions options;

  // The targets an install works on: the named ones (exact names, the first
  // of duplicates, any product type; an empty list names none), else every
  // iOS app target. Throws unknownTarget for the first missing name and
  // noAppTarget when nothing was named and there is no iOS app.
  static std::vector<PBXProjectFile::Target> selectedTargets(const PBXProjectFile& file,
                                                             const XcodeInstallOptions& options);
  // The iOS app targets' names, in project order, for the host to offer.
  // Throws the parse error of a text that is not a project file.
  static std::vector<std::string> appTargets(std::string pbxproj);
  // References that look like the helper package: remote ones first, then
  // local ones, each in file order. A reference matches whatever source the
  // options name as long as its URL or path holds the product name, so an
  // install never adds a second one beside a developer's own.
  static std::vector<PackageRef> packageReference(const PBXProjectFile& file, const XcodeInstallOptions& options);
  // Whether the target already depends on the helper product, by its exact
  // name; which package provides it is not looked at.
  static bool productDependency(const PBXProjectFile::Target& target, const PBXProjectFile& file,
                                const XcodeInstallOptions& options);

  // Whether the target builds an iOS app: an application whose first
  // configuration that names a platform (SUPPORTED_PLATFORMS before SDKROOT)
  // names an iPhone one. An application that names none counts as iOS, as
  // Xcode's own iOS templates leave the platform to the project.
  static bool isIOSAppTarget(const PBXProjectFile::Target& target, const PBXProjectFile& file);

  using UsageKey = std::pair<std::string, std::string>;  // Info.plist key, text

  // The usage descriptions an install adds: local network, then microphone
  // and speech recognition when voice is on.
  static std::vector<UsageKey> usageKeys(const XcodeInstallOptions& options);
  // All three whatever voice says, so that a removal finds the voice keys an
  // earlier install added.
  static std::vector<UsageKey> allUsageKeys(const XcodeInstallOptions& options);
  // Usage-description key to the words summaries use for it.
  static const std::map<std::string, std::string, std::less<>>& usageKeyNames();

  // The comment Xcode writes after a package reference's id:
  // XCRemoteSwiftPackageReference "Name" or XCLocalSwiftPackageReference "path".
  static std::string packageReferenceComment(std::string_view isa, const PBXNode& node);
  // The files that keep the helper out of non-debug builds.
  static std::array<std::string, 2> exclusionNames(std::string_view productName);
  // Whether linker-flag words already link the product's framework.
  static bool linksFramework(const std::vector<std::string>& words, std::string_view productName);
  // An INFOPLIST_FILE value as a path relative to the project folder; none
  // when it is missing, blank or holds a variable we cannot resolve. A value
  // that is only "$(SRCROOT)/" gives the empty path, which names no file.
  static std::optional<std::string> projectRelativePath(std::optional<std::string_view> value);
};

}  // namespace Kestrel
