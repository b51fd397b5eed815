#pragma once
// The Xcode installer: adds the helper package to an app project's debug
// builds as text edits of its project file and Info.plist files, and takes
// it out again. This part holds the small rules its planners share.

#include <array>
#include <functional>
#include <memory>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "KestrelCore/Install/InfoPlistEditor.hpp"
#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Install/PBXProjectCache.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"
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

  // The whole install into one project as one plan of text edits of its
  // project file and Info.plist files: the package reference, a product
  // dependency per target, the linker flags in debug configurations, the
  // exclusions everywhere else and the Info.plist keys. `projectPath` is the
  // .xcodeproj relative to the install root and `pbxproj` its project file's
  // text; files are only read, through `readFile`. What is already present
  // stays as it is, so an installed project plans no changes. Throws
  // InstallerError; there is never half a plan.
  InstallPlan plan(std::string_view projectPath, const std::string& pbxproj,
                   const XcodeBuildNature::ReadFile& readFile) const;
  // Each planner's form with a PBXProjectCache parses through it, the check
  // of its edited text included, so that the steps of one call share parses.
  InstallPlan plan(std::string_view projectPath, const std::string& pbxproj,
                   const XcodeBuildNature::ReadFile& readFile, PBXProjectCache& projects) const;

  // What one Info.plist file must receive, gathered over every target and
  // configuration that uses it.
  struct PlistJob {
    bool create = false;  // may start from an empty property list
    InfoPlistEditor::StringPairs strings;
    InfoPlistEditor::ArrayPairs arrays;
    std::vector<std::string> targets;  // labels for the summary
  };
  // One read of an Info.plist file, shared by the setting decisions and the
  // edit so that each file is read and parsed once per plan.
  struct PlistRead {
    std::optional<std::string> text;                // none: unreadable or outside the root
    std::shared_ptr<const InfoPlistEditor> editor;  // null when absent or not a property list
    std::optional<std::string> fault;               // why a text read is no property list
  };
  // A plan's Info.plist work, keyed by the path as the project writes it.
  struct PlistWork {
    std::map<std::string, PlistJob, std::less<>> jobs;
    std::vector<std::string> order;  // first use first
    std::map<std::string, PlistRead, std::less<>> cache;
  };

  static void updatePlistJob(const std::string& path, PlistWork& work, const std::function<void(PlistJob&)>& change);
  // The parsed file at `path` (relative to the project folder `sourceRoot`),
  // read at most once; null when it is missing, outside the install root or
  // no property list.
  static const InfoPlistEditor* cachedPlist(const std::string& path, PlistWork& work, std::string_view sourceRoot,
                                            const XcodeBuildNature::ReadFile& readFile);
  // Edits or creates every file of the work once, in first-use order, after
  // the project-file change. A file that cannot be read or edited gives a note
  // and the others go on.
  static void finishPlists(PlistWork& work, std::string_view sourceRoot, const XcodeBuildNature::ReadFile& readFile,
                           const XcodeInstallOptions& options, InstallPlan& plan,
                           std::vector<InstallRecord::PlistEdit>& plists);
  // The property list a created Info.plist starts from.
  static const std::string& emptyPlist();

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
  // A package URL's last non-empty "/" part less one ".git"; empty for none.
  static std::string_view repositoryName(std::string_view url);
  // The files that keep the helper out of non-debug builds.
  static std::array<std::string, 2> exclusionNames(std::string_view productName);
  // Whether linker-flag words already link the product's framework.
  static bool linksFramework(const std::vector<std::string>& words, std::string_view productName);
  // An INFOPLIST_FILE value as a path relative to the project folder; none
  // when it is missing, blank or holds a variable we cannot resolve. A value
  // that is only "$(SRCROOT)/" gives the empty path, which names no file.
  static std::optional<std::string> projectRelativePath(std::optional<std::string_view> value);

  // The folder that holds the .xcodeproj bundle, "." for a bundle at the
  // root: the folder every path the project names is relative to.
  static std::string projectFolder(std::string_view projectPath);
  // Whether a path the project or its record names (relative to the project
  // folder `sourceRoot`) reaches outside the install root. The test is
  // lexical against an absolute stand-in root, so "../Shared/Info.plist"
  // from "ios" stays inside, as it should.
  static bool leavesInstallRoot(std::string_view sourceRoot, std::string_view path);

  // The install through the installers' file system: the bundle's
  // project.pbxproj under `root` (unreadable with the root-relative path
  // when it cannot be read), every other file read the same way.
  InstallPlan plan(std::string_view projectPath, const InstallerFileSystem& fs, std::string_view root) const;
  // How far the helper is in a project, from its project file's text and a
  // reader of root-relative paths; never throws. No trace of the helper is
  // notInstalled; otherwise a trial install tells: no changes is installed,
  // else partial with what it would still add.
  InstallStatus status(std::string_view projectPath, const std::string& pbxproj,
                       const XcodeBuildNature::ReadFile& readFile) const;
  InstallStatus status(std::string_view projectPath, const std::string& pbxproj,
                       const XcodeBuildNature::ReadFile& readFile, PBXProjectCache& projects) const;

  // The removal of the helper from one project as one plan: everything the
  // install put into the project file and the Info.plist files, and the
  // Package.resolved that Xcode wrote only for the helper. Settings that
  // still hold what `record` says the install wrote go back as they were;
  // without a record, or where the developer changed them since, only the
  // helper's own traces go. Throws the parse error of a text that is no
  // project file, and the editing error when the edits cannot be made.
  InstallPlan uninstallPlan(std::string_view projectPath, const std::string& pbxproj,
                            const XcodeBuildNature::ReadFile& readFile, const std::optional<InstallRecord>& record) const;
  InstallPlan uninstallPlan(std::string_view projectPath, const std::string& pbxproj,
                            const XcodeBuildNature::ReadFile& readFile, const std::optional<InstallRecord>& record,
                            PBXProjectCache& projects) const;
  // The same for the host: reads the bundle's project.pbxproj under `root`
  // through `fs` (unreadable with the root-relative path when it cannot).
  InstallPlan uninstallPlan(std::string_view projectPath, const InstallerFileSystem& fs, std::string_view root,
                            const std::optional<InstallRecord>& record) const;
  // Removal edits for the helper's elements (ids in `helperIDs`) of the
  // array under `key` of a dictionary node. The entry goes whole only when
  // every element is the helper's and the record says the install created it
  // (`marker` among its createdKeys; an empty marker never matches).
  static void removeElements(const PBXProjectFile& file, const PBXNode& dict, std::string_view key,
                             std::string_view marker, const std::set<std::string, std::less<>>& helperIDs,
                             const std::optional<InstallRecord>& record, TextEdits& edits);
  // Whether the project shows any trace of the helper: a package reference,
  // a target depending on the product, or a target configuration's own
  // linker flags naming its framework.
  static bool hasHelperTrace(const PBXProjectFile& file, const XcodeInstallOptions& options);
  // Whether a Package.resolved text pins the helper package and nothing else.
  static bool onlyPinIsHelper(std::string_view text);
  // Whether one pin of a Package.resolved is the helper package's: by its
  // identity, else by the owner and name in its location.
  static bool isHelperPin(const nlohmann::json& pin);
};

}  // namespace Kestrel
