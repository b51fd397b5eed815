// Projects holding links, through the dispatcher on the real disk: a folder
// or a file the install edits, linked to a place inside the project or
// outside it, and a file it made, made a link later.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "KestrelCore/Install/InstallerApplier.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Installers/Dispatch/DispatchFixtures.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetection.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::ExactModeInstallerLinkTests {
namespace {

namespace stdfs = std::filesystem;
using namespace DispatchFixtures;

// Where a link leads: to a copy inside the project, by a relative path or by
// an absolute one that names the project through a link above it, or to a
// copy outside.
enum class Leads { inside, insideByAlias, outside };

// One run of the link suite: the fixture to copy, the kind detection must report for it, the path
// under the project root that becomes a link, and where that link leads. `leads` defaults to
// inside, and linkCases sets each of the three values in turn.
struct LinkCase {
  std::string fixtureName;
  DetectedProject::Kind kind;
  std::string linked;  // a folder or file of the fixture the install edits, made a link
  Leads leads = Leads::inside;
};

// Builds the gtest name from the fixture, the linked path with every non-alphanumeric character
// turned into an underscore, and a suffix picked by the enum's value, so `suffixes` must stay in
// the enum's order. For example, SwiftUIApp with "SwiftUIApp.xcodeproj/project.pbxproj" leading
// outside gives SwiftUIApp_SwiftUIApp_xcodeproj_project_pbxproj_Outside.
std::string caseName(const ::testing::TestParamInfo<LinkCase>& info) {
  std::string name = info.param.fixtureName + "_";
  for (const char c : info.param.linked) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  constexpr const char* suffixes[] = {"_Inside", "_InsideByAlias", "_Outside"};
  return name + suffixes[static_cast<int>(info.param.leads)];
}

// SetUp copies the fixture into a temporary folder, detects it there, and only then swaps the
// linked item for a link. Each test therefore starts from a project detected as plain and holding
// one link.
class ExactModeInstallerLinks : public ::testing::TestWithParam<LinkCase> {
 protected:
  void SetUp() override {
    // The copy goes to the real disk because links and their targets only exist there, unlike in
    // MemoryFileSystem.
    stdfs::copy(TestSupport::testsFile("fixtures/projects/" + GetParam().fixtureName), root,
                stdfs::copy_options::recursive);
    ProjectDetector detector;
    detector.maxDepth = 4;
    detector.maxDirectories = 200;
    LocalFileSystem reading;
    // Detection runs before any link is made, so `project` describes the plain tree. The kind
    // check stops a fixture that detects as something else from testing the wrong installer.
    const std::optional<DetectedProject> found = detector.detect(root.string(), reading).primary();
    ASSERT_TRUE(found);
    ASSERT_EQ(found->kind, GetParam().kind);
    project = *found;

    // The linked item moves, and a link takes its place: an absolute one to
    // the outside, inside a relative one or an absolute one through base/alias.
    const Leads leads = GetParam().leads;
    const stdfs::path item = root / GetParam().linked;
    // The item keeps its relative path under its new parent. For example, "app/build.gradle.kts"
    // moves to root/shared/app/build.gradle.kts when it leads inside, and to
    // base/outside/app/build.gradle.kts when it leads outside.
    const stdfs::path moved =
        leads == Leads::outside ? base / "outside" / GetParam().linked : root / "shared" / GetParam().linked;
    stdfs::create_directories(moved.parent_path());
    stdfs::rename(item, moved);
    // base/alias is a folder link to base itself, made in every case although only insideByAlias
    // uses it. It sits in both the before and after link sets, so it never shows up as a
    // difference.
    stdfs::create_directory_symlink(base, base / "alias");
    switch (leads) {
      // The target is relative to the link's own folder. For example, "app/build.gradle.kts" gets
      // "../shared/app/build.gradle.kts", and "app" gets "shared/app".
      case Leads::inside: stdfs::create_symlink(stdfs::relative(moved, item.parent_path()), item); break;
      case Leads::insideByAlias:
        // An absolute target written through base/alias, which lands inside the project only once
        // the alias link is followed.
        stdfs::create_symlink(base / "alias" / stdfs::relative(moved, base), item);
        break;
      // An absolute target under base/outside, beyond the project root.
      case Leads::outside: stdfs::create_symlink(moved, item); break;
    }
  }

  // Every file under the base, through file links, and the links themselves.
  std::pair<Files, std::set<std::string>> everything() const {
    // The walk uses default options, so it does not descend through folder links, and each link is
    // noted by its path relative to base.
    std::set<std::string> links;
    for (const auto& entry : stdfs::recursive_directory_iterator(base)) {
      if (entry.is_symlink()) links.insert(stdfs::relative(entry.path(), base).string());
    }
    // filesUnder reads linked files through their links, so a change to a target's content, or a
    // link replaced by a plain file, both make the pair differ.
    return {filesUnder(base), links};
  }

  // `base` and `root` are initialised from `folder`, so `folder` must stay declared first.
  // Everything the test touches, backups and outside copies included, lives under it.
  const TestSupport::TemporaryFolder folder{"dispatch-links"};
  const stdfs::path base = folder.path();
  const stdfs::path root = base / "project";
  const stdfs::path backups = base / "backups";
  DetectedProject project;
};

// Outside links must block the plan and leave the disk as it was. Inside links must be edited
// through, stay links, and come back byte for byte after both a removal and a restore.
TEST_P(ExactModeInstallerLinks, NothingOutsideIsWrittenAndLinksStayLinks) {
  const LinkCase& link = GetParam();
  // The file system is given the project root and the backups folder.
  LocalFileSystem fs({root.string(), backups.string()});
  // The snapshot is taken before any plan is made, so every later comparison measures against the
  // untouched tree.
  const auto before = everything();

  const InstallPlan plan = installer().plan(project, fs, root.string());
  // In the outside case the plan must be blocked with no changes and a message naming the linked
  // path. The comparison over the whole base also covers the copy under base/outside.
  if (link.leads == Leads::outside) {
    ASSERT_TRUE(plan.blockedMessage);
    EXPECT_TRUE(plan.changes.empty());
    EXPECT_NE(plan.blockedMessage->find(link.linked), std::string::npos) << *plan.blockedMessage;
    EXPECT_NE(plan.blockedMessage->find(" is a link that leads outside the project folder."), std::string::npos)
        << *plan.blockedMessage;
    EXPECT_EQ(everything(), before);
    return;
  }
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  // A change at the linked path, or under it when it is a folder, shows the install really works
  // through the link. Without one the case would pass having tested nothing.
  const bool throughLink = std::any_of(plan.changes.begin(), plan.changes.end(), [&](const FileChange& change) {
    return change.path == link.linked || change.path.starts_with(link.linked + "/");
  });
  ASSERT_TRUE(throughLink) << "the install changes nothing behind " << link.linked;
  // The snapshot of shared/ is taken before applying, so the check that follows can show the edits
  // landed at the link's target.
  const Files shared = filesUnder(root / "shared");
  InstallerApplier::apply(plan, root.string(), fs, backups.string(), "install");
  EXPECT_TRUE(stdfs::is_symlink(root / link.linked));
  EXPECT_NE(filesUnder(root / "shared"), shared);  // edited where the link points

  // The removal is planned from the install's record, as the host would do after applying it.
  const InstallPlan removal = installer().uninstallPlan(project, fs, root.string(), plan.record);
  ASSERT_FALSE(removal.blockedMessage) << *removal.blockedMessage;
  InstallerApplier::apply(removal, root.string(), fs, backups.string(), "removal");
  // Backups live under base, so they are deleted before the comparison, which would otherwise see
  // them as new files.
  stdfs::remove_all(backups);
  EXPECT_EQ(everything(), before);

  // The install's backup gives the same back.
  const InstallerBackup again =
      InstallerApplier::apply(installer().plan(project, fs, root.string()), root.string(), fs, backups.string(), "again");
  // A fresh install is applied and then undone from its own backup alone, with no removal plan
  // involved.
  InstallerApplier::restore(again, fs);
  // For entries with no backupPath, pruneEmptyDirectories is called from the entry's full path up
  // to root before the tree is compared with the starting one.
  for (const InstallerBackup::File& file : again.files) {
    if (!file.backupPath) InstallerApplier::pruneEmptyDirectories(InstallerPath::join(root.string(), file.path),
                                                                  root.string(), fs);
  }
  stdfs::remove_all(backups);
  EXPECT_EQ(everything(), before);
}

// The disk, noting each path that read as text.
class NotingReads final : public InstallerFileSystem {
 public:
  // Wraps a LocalFileSystem and passes every call straight to it. The only addition is that it
  // records each path whose read returned text, in a mutable set because read is const.
  explicit NotingReads(LocalFileSystem& disk) : disk_(disk) {}
  std::optional<std::string> read(const std::string& path) const override {
    std::optional<std::string> text = disk_.read(path);
    if (text) read_.insert(path);
    return text;
  }
  std::optional<std::vector<std::string>> list(const std::string& path) const override { return disk_.list(path); }
  bool isDirectory(const std::string& path) const override { return disk_.isDirectory(path); }
  void write(const std::string& path, const std::string& text) override { disk_.write(path, text); }
  void remove(const std::string& path) override { disk_.remove(path); }
  bool exists(const std::string& path) const override { return disk_.exists(path); }
  bool isReadable(const std::string& path) const override { return disk_.isReadable(path); }
  // Link checks are passed straight to the disk, so blocking decisions are the same as with
  // LocalFileSystem itself.
  std::optional<std::string> outsideLink(std::string_view root, const std::string& path, bool followLast) const override {
    return disk_.outsideLink(root, path, followLast);
  }
  const std::set<std::string>& paths() const { return read_; }

 private:
  LocalFileSystem& disk_;
  mutable std::set<std::string> read_;
};

// A pnpm workspace links each package of an app's node_modules into a store
// above the app folder: the installer still reads it, and writes nothing there.
TEST(ExactModeInstallerStore, APackageLinkedFromNodeModulesIsStillRead) {
  const TestSupport::TemporaryFolder folder("dispatch-pnpm");
  const stdfs::path root = folder.path() / "apps/mobile";
  // The store sits above the app folder, laid out as a pnpm workspace does, and lies outside both
  // roots given to the file system.
  const stdfs::path store = folder.path() / "node_modules/.pnpm/quibo-react-native@0.1.8/node_modules/quibo-react-native";
  stdfs::create_directories(root.parent_path());
  stdfs::copy(TestSupport::testsFile("fixtures/projects/BareReactNativeApp"), root, stdfs::copy_options::recursive);
  stdfs::create_directories(store / "scripts");
  std::ofstream(store / "scripts/install.js") << "// installer\n";
  stdfs::create_directories(root / "node_modules");
  // The target is relative from root/node_modules: three levels up, to the folder holding apps,
  // then down into the store.
  stdfs::create_symlink(stdfs::relative(store, root / "node_modules"), root / "node_modules/quibo-react-native");
  const Files storeBefore = filesUnder(folder.path() / "node_modules");

  // The project is built by hand here and not detected.
  DetectedProject project;
  project.kind = DetectedProject::Kind::reactNative;
  project.name = "BareApp";
  project.directory = ".";
  project.xcodeProject = "ios/BareApp.xcodeproj";
  LocalFileSystem disk({root.string(), (folder.path() / "backups").string()});
  NotingReads noting(disk);
  const InstallPlan plan = installer().plan(project, noting, root.string());
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  // A read through the node_modules link path shows the package was read even though its files lie
  // outside the root.
  EXPECT_TRUE(noting.paths().contains((root / "node_modules/quibo-react-native/scripts/install.js").string()));
  InstallerApplier::apply(plan, root.string(), noting, (folder.path() / "backups").string(), "install");
  // Applying the plan must leave the store byte for byte unchanged.
  EXPECT_EQ(filesUnder(folder.path() / "node_modules"), storeBefore);
}

// A file the install made and the user then made a link goes with the
// removal as the link alone, and undoing the removal puts that link back.
TEST(ExactModeInstallerCreatedLink, UndoingTheRemovalPutsTheLinkBack) {
  // For each fixture, a path that the install creates.
  const struct {
    const char* fixtureName;
    const char* created;
  } cases[] = {{"ExpoRouterApp", "index.js"}, {"GradleGroovyApp", "app/src/debug/AndroidManifest.xml"}};
  for (const auto& c : cases) {
    const TestSupport::TemporaryFolder folder("dispatch-created-link");
    const stdfs::path root = folder.path() / "project";
    const std::string backups = (folder.path() / "backups").string();
    stdfs::copy(TestSupport::testsFile(std::string("fixtures/projects/") + c.fixtureName), root,
                stdfs::copy_options::recursive);
    ProjectDetector detector;
    detector.maxDepth = 4;
    detector.maxDirectories = 200;
    LocalFileSystem fs({root.string(), backups});
    const std::optional<DetectedProject> project = detector.detect(root.string(), fs).primary();
    ASSERT_TRUE(project) << c.fixtureName;
    const InstallPlan plan = installer().plan(*project, fs, root.string());
    ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
    InstallerApplier::apply(plan, root.string(), fs, backups, "install");
    runPackageManager(plan, root);
    ASSERT_TRUE(stdfs::is_regular_file(root / c.created)) << c.fixtureName;

    stdfs::create_directories(root / "mine");
    // The created file moves to mine/kept, and a relative link takes its place. index.js gets
    // "mine/kept"; app/src/debug/AndroidManifest.xml gets "../../../mine/kept".
    stdfs::rename(root / c.created, root / "mine/kept");
    const stdfs::path text = stdfs::relative(root / "mine/kept", (root / c.created).parent_path());
    stdfs::create_symlink(text, root / c.created);
    const Files before = filesUnder(root);
    const std::string kept = readWhole(root / "mine/kept");

    const InstallPlan removal = installer().uninstallPlan(*project, fs, root.string(), plan.record);
    ASSERT_FALSE(removal.blockedMessage) << *removal.blockedMessage;
    // The removal must still list the created path as a delete even though a link now stands
    // there.
    ASSERT_TRUE(std::any_of(removal.changes.begin(), removal.changes.end(),
                            [&](const FileChange& change) { return change.path == c.created && change.isDelete(); }))
        << c.fixtureName;
    const InstallerBackup backup = InstallerApplier::apply(removal, root.string(), fs, backups, "removal");
    // symlink_status checks the link itself, so a link left dangling would still count as present.
    EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root / c.created))) << c.fixtureName;
    // Only the link goes; the file it pointed to keeps its content.
    EXPECT_EQ(filesUnder(root / "mine"), (Files{{"kept", kept}})) << c.fixtureName;

    InstallerApplier::restore(backup, fs);
    EXPECT_TRUE(stdfs::is_symlink(root / c.created)) << c.fixtureName;
    // The restored link must carry the same relative target text, not just resolve to the same
    // file.
    EXPECT_EQ(stdfs::read_symlink(root / c.created), text) << c.fixtureName;
    EXPECT_EQ(filesUnder(root), before) << c.fixtureName;
  }
}

// Nine shapes times three `leads` values gives 27 cases. Each shape links either a folder or a
// single file that the install edits.
std::vector<LinkCase> linkCases() {
  const LinkCase shapes[] = {
      {"SwiftUIApp", DetectedProject::Kind::swiftUI, "SwiftUIApp.xcodeproj"},
      {"SwiftUIApp", DetectedProject::Kind::swiftUI, "SwiftUIApp.xcodeproj/project.pbxproj"},
      {"GradleKotlinApp", DetectedProject::Kind::android, "app"},
      {"GradleKotlinApp", DetectedProject::Kind::android, "app/build.gradle.kts"},
      {"FlutterApp", DetectedProject::Kind::flutter, "lib"},
      {"FlutterApp", DetectedProject::Kind::flutter, "ios/Runner/Info.plist"},
      {"BareReactNativeApp", DetectedProject::Kind::reactNative, "ios/BareApp"},
      {"BareReactNativeApp", DetectedProject::Kind::reactNative, "index.js"},
      {"ExpoRouterApp", DetectedProject::Kind::expo, "app.json"},
  };
  std::vector<LinkCase> cases;
  for (const LinkCase& shape : shapes) {
    for (const Leads leads : {Leads::inside, Leads::insideByAlias, Leads::outside}) {
      LinkCase each = shape;
      each.leads = leads;
      cases.push_back(each);
    }
  }
  return cases;
}

// caseName gives each of the 27 cases a distinct readable name.
INSTANTIATE_TEST_SUITE_P(Platforms, ExactModeInstallerLinks, ::testing::ValuesIn(linkCases()), caseName);

}  // namespace
}  // namespace Kestrel::ExactModeInstallerLinkTests
