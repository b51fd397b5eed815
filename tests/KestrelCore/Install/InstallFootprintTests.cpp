/*
 * Checks that a footprint captures a project's package files and its manifest before tools run,
 * and that settle later puts back package files the tools only reformatted and reports what else
 * the tools left. In the first test the footprint is encoded with KestrelJSON and decoded again
 * before settle, so the settle assertions also cover its stored form. Further tests cover the
 * per-file size cap at capture, keeping settle's writes to package files under the root, a disk
 * that refuses writes, the rule formatRestored uses to tell a reformat from a real edit, the
 * leftover sentence, and the required JSON keys.
 */
#include "KestrelCore/Install/InstallFootprint.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::InstallFootprintTests {
namespace {

using Paths = std::vector<std::string>;
using TestSupport::TemporaryFolder;

// Both texts hold the same JSON value with different key order and indentation, so formatRestored
// treats npmPackage as a reformat of savedPackage (see the first FormatRestored case).
constexpr std::string_view savedPackage = "{\n  \"name\": \"app\",\n  \"dependencies\": {\"react\": \"18.2.0\"}\n}\n";
constexpr std::string_view npmPackage = "{\n    \"dependencies\": {\n        \"react\": \"18.2.0\"\n    },\n"
                                        "    \"name\": \"app\"\n}\n";

TEST(InstallFootprint, SettleRestoresReformattedPackageFilesAndReportsWhatToolsLeft) {
  const TemporaryFolder folder("footprint");
  const std::string root = folder.path().string();
  LocalFileSystem disk({root});
  disk.write(root + "/mobile/package.json", std::string(savedPackage));
  // Only package files under the working directory "mobile" are expected in originals; yarn.lock
  // at the root and the src and ios files appear only in the manifest.
  disk.write(root + "/mobile/package-lock.json", R"({"lockfileVersion": 3, "packages": {}})");
  disk.write(root + "/yarn.lock", "# v1");
  disk.write(root + "/src/App.tsx", "export {}");
  disk.write(root + "/ios/Podfile", "platform :ios");

  // With working directory "mobile", originals are keyed by root-relative paths such as
  // "mobile/package.json".
  const InstallFootprint footprint = InstallFootprint::capture(root, "mobile", disk);
  EXPECT_EQ(footprint.originals,
            (TextMap{{"mobile/package.json", std::string(savedPackage)},
                     {"mobile/package-lock.json", R"({"lockfileVersion": 3, "packages": {}})"}}));
  EXPECT_EQ(footprint.manifest, ProjectManifest::capture(root, disk));

  // What an install and removal leave behind.
  disk.write(root + "/mobile/package.json", std::string(npmPackage));
  // The lock file gains a package entry, which is a real change, so it is left as written and
  // listed among the changed leftovers.
  disk.write(root + "/mobile/package-lock.json", R"({"lockfileVersion": 3, "packages": {"a": {}}})");
  // Adding only a trailing newline is enough for yarn.lock to be reported as changed, because
  // yarn.lock is not in originals and so is never restored.
  disk.write(root + "/yarn.lock", "# v1\n");
  disk.write(root + "/src/App.tsx", "export {};");
  // These files and the Pods folder did not exist at capture, so they are expected in the first
  // list of the difference; the new android files are reported once, as "android/".
  disk.write(root + "/ios/Podfile.lock", "PODS:");
  disk.write(root + "/android/build.gradle", "");
  disk.write(root + "/android/settings.gradle", "");
  std::filesystem::create_directories(folder.path() / "ios" / "Pods");

  // The footprint travels through the host's store.
  const InstallFootprint stored =
      KestrelJSON::decoder().decode<InstallFootprint>(KestrelJSON::encoder(false).encode(footprint));
  // Only package.json is rewritten, because its current text is a reformat of the saved one;
  // restored lists root-relative paths.
  const InstallFootprint::Settled settled = stored.settle(root, disk);
  EXPECT_EQ(settled.restored, (Paths{"mobile/package.json"}));
  EXPECT_EQ(disk.read(root + "/mobile/package.json"), savedPackage);
  EXPECT_EQ(disk.read(root + "/mobile/package-lock.json"), R"({"lockfileVersion": 3, "packages": {"a": {}}})");
  EXPECT_EQ(settled.leftOver,
            (ProjectManifest::Difference{{"android/", "ios/Podfile.lock", "ios/Pods"}, {},
                                         {"mobile/package-lock.json", "yarn.lock"}}));
  // The sentence names changed paths before added ones and stops after four names, counting the
  // rest: here ios/Pods is the one left over.
  EXPECT_EQ(settled.sentence(),
            "Left as your package manager or build tools wrote it: mobile/package-lock.json, yarn.lock, android/, "
            "ios/Podfile.lock and 1 more.");

  // Either manifest incomplete: the package files are still put back, and no
  // leftovers are reported.
  disk.write(root + "/mobile/package.json", std::string(npmPackage));
  InstallFootprint incomplete = stored;
  incomplete.manifest.truncated = true;
  // Marking only the stored side truncated is enough: the restore still happens, but leftOver is
  // empty and sentence returns nullopt.
  const InstallFootprint::Settled partly = incomplete.settle(root, disk);
  EXPECT_EQ(partly.restored, (Paths{"mobile/package.json"}));
  EXPECT_TRUE(partly.leftOver.isEmpty());
  EXPECT_EQ(partly.sentence(), std::nullopt);
}

TEST(InstallFootprint, CaptureKeepsPackageFilesOfAtMostTheCap) {
  const TemporaryFolder folder("footprint-cap");
  const std::string root = folder.path().string();
  LocalFileSystem disk({root});
  // atCap is a JSON string of exactly maxFileBytes bytes, two quotes around maxFileBytes - 2
  // letters; the lock file gets one extra space, so it is one byte over the cap and is not kept.
  const std::string atCap = "\"" + std::string(ProjectManifest::maxFileBytes - 2, 'x') + "\"";
  disk.write(root + "/package.json", atCap);
  disk.write(root + "/package-lock.json", atCap + " ");
  // An empty working directory and "." both mean the root itself, so the keys carry no folder
  // prefix.
  for (const char* workingDirectory : {"", "."}) {
    EXPECT_EQ(InstallFootprint::capture(root, workingDirectory, disk).originals, (TextMap{{"package.json", atCap}}));
  }
}

// A stored footprint is handed back by the host: it may name any path, and
// only package files inside the root are ever written.
TEST(InstallFootprint, SettleWritesOnlyPackageFilesInsideTheRoot) {
  const TemporaryFolder folder("footprint-safe");
  const std::string root = (folder.path() / "project").string();
  // The disk is opened on the parent folder, so the outside file can be written through it;
  // keeping the write out must come from settle's own checks.
  LocalFileSystem disk({folder.path().string()});
  const std::string outside = (folder.path() / "outside" / "package.json").string();
  for (const std::string& path : {outside, root + "/config.json", root + "/package.json"}) {
    disk.write(path, R"({"a": 1})");
  }
  // Nor through a link that leads out of the project.
  std::filesystem::create_directory_symlink(folder.path() / "outside", root + "/linked");
  // The first three entries lead out of the root (a relative climb, an absolute path, and a path
  // through the symlinked folder) and config.json is not a package file; each text differs from
  // the disk only in spacing, so only the location and name decide.
  InstallFootprint footprint;
  footprint.originals = {{"../outside/package.json", R"({ "a": 1 })"},
                         {outside, R"({ "a": 1 })"},
                         {"linked/package.json", R"({ "a": 1 })"},
                         {"config.json", R"({ "a": 1 })"},
                         {"package.json", R"({ "a": 1 })"}};
  // Only the plain package.json is rewritten, taking the footprint's spacing, as the last read
  // shows.
  EXPECT_EQ(footprint.settle(root, disk).restored, (Paths{"package.json"}));
  EXPECT_EQ(disk.read(outside), R"({"a": 1})");
  EXPECT_EQ(disk.read(root + "/config.json"), R"({"a": 1})");
  EXPECT_EQ(disk.read(root + "/package.json"), R"({ "a": 1 })");
}

// Reads from the disk and fails every write.
class RefusingWrites final : public InstallerFileSystem {
 public:
  std::optional<std::string> read(const std::string& path) const override { return disk_.read(path); }
  std::optional<std::vector<std::string>> list(const std::string& path) const override { return disk_.list(path); }
  bool isDirectory(const std::string& path) const override { return disk_.isDirectory(path); }
  // Throwing FileError lets the test check that settle survives a failed write and leaves that
  // path out of restored.
  void write(const std::string& path, const std::string&) override { throw FileError("write", path, "refused"); }
  // Removal is a no-op here, so only writes are refused.
  void remove(const std::string&) override {}

 private:
  LocalFileSystem disk_;
};

TEST(InstallFootprint, AFailedWriteIsNotRestored) {
  const TemporaryFolder folder("footprint-write");
  const std::string root = folder.path().string();
  LocalFileSystem({root}).write(root + "/package.json", std::string(npmPackage));
  InstallFootprint footprint;
  // The manifest is captured after package.json already holds npmPackage, so there is nothing left
  // over and the whole expected result is the default Settled.
  footprint.manifest = ProjectManifest::capture(root, LocalFileSystem());
  footprint.originals = {{"package.json", std::string(savedPackage)}};
  RefusingWrites refusing;
  EXPECT_EQ(footprint.settle(root, refusing), InstallFootprint::Settled{});
}

TEST(InstallFootprint, FormatRestored) {
  struct Case {
    std::string_view original;
    std::string_view current;
    bool restores;
  };
  // Each case gives the saved text, the current text and whether formatRestored returns the saved
  // text; it does so only when both parse as JSON and are equal as values, so key order and
  // spacing are ignored but array order, changed values and unparsable text are not.
  const std::vector<Case> cases = {
      {savedPackage, npmPackage, true},
      {savedPackage, savedPackage, false},
      {R"({"a": 1})", R"({"a": 2})", false},
      {R"({"a": [1, 2]})", R"({"a": [2, 1]})", false},
      {"1", "1.0", true},  // numbers by value; a scalar at the top is JSON too
      {R"("x")", R"( "x" )", true},
      {"{", "{ }", false},
      {"{}", "not JSON", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InstallFootprint::formatRestored(c.original, c.current),
              c.restores ? std::optional<std::string>(c.original) : std::nullopt)
        << c.original << " / " << c.current;
  }
}

TEST(InstallFootprint, Sentence) {
  InstallFootprint::Settled settled;
  // Six changed paths: four are named and the last two are counted as "and 2 more".
  settled.leftOver.changed = {"a", "b", "c", "d", "e", "f"};
  EXPECT_EQ(settled.sentence(), "Left as your package manager or build tools wrote it: a, b, c, d and 2 more.");
  settled.leftOver.changed = {"ios/Podfile.lock", "package-lock.json"};
  // With four or fewer names, all are listed and there is no count.
  EXPECT_EQ(settled.sentence(), "Left as your package manager or build tools wrote it: ios/Podfile.lock, package-lock.json.");
  settled.restored = {"package.json"};
  settled.leftOver = {};
  // Restored paths on their own produce no sentence; only leftovers are described.
  EXPECT_EQ(settled.sentence(), std::nullopt);
}

TEST(InstallFootprint, EveryKeyIsRequired) {
  const std::string manifest = R"({"files":{},"folders":[],"truncated":false})";
  // Both top-level keys must be present; a manifest with empty files, empty folders and truncated
  // false, together with empty originals, decodes equal to a default InstallFootprint.
  EXPECT_EQ(KestrelJSON::decoder().decode<InstallFootprint>(R"({"manifest":)" + manifest + R"(,"originals":{}})"),
            InstallFootprint{});
  EXPECT_THROW(KestrelJSON::decoder().decode<InstallFootprint>(R"({"manifest":)" + manifest + "}"), DecodingError);
  EXPECT_THROW(KestrelJSON::decoder().decode<InstallFootprint>(R"({"originals":{}})"), DecodingError);
}

}  // namespace
}  // namespace Kestrel::InstallFootprintTests
