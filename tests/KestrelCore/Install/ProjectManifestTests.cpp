/*
 * Checks ProjectManifest from its fingerprint format through its file-system walk to its
 * comparisons and JSON form. Capture runs on a real scratch folder to pin which files and folders
 * it tracks. It also runs on the in-memory ManyFiles tree to pin where the candidate limit stops
 * the walk. manifestOf builds manifests by hand, so difference and packageManagerDifference can be
 * compared with exact added, removed and changed lists. isPackageManagerOwned is checked path by
 * path.
 */
#include "KestrelCore/Install/ProjectManifest.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::ProjectManifestTests {
namespace {

using Paths = std::vector<std::string>;
using TestSupport::TemporaryFolder;

TEST(ProjectManifest, Fingerprints) {
  // A fingerprint is the text's byte count, a colon, then a hash in lower-case hex. The hex is not
  // padded, so the third one has fifteen digits.
  EXPECT_EQ(ProjectManifest::fingerprint(""), "0:cbf29ce484222325");
  EXPECT_EQ(ProjectManifest::fingerprint("abc"), "3:e71fa2190541574b");
  EXPECT_EQ(ProjectManifest::fingerprint("a\n"), "2:89bdc07b544e7b2");  // no leading zero
}

// Besides the depth and size limits, this pins which names are tracked: .json, .gitignore, Podfile
// and an upper-case .TSX are. README.md, Makefile, a file named only ".json" and the Latin-1 text
// in latin1.json are not.
TEST(ProjectManifest, CaptureTracksToolFilesWithinDepthAndSize) {
  const TemporaryFolder folder("manifest");
  const std::string root = folder.path().string();
  LocalFileSystem disk({root});
  // Exactly maxFileBytes long, this is the largest file that still gets a fingerprint; over.json,
  // one byte longer, is left out of files.
  const std::string atCap(ProjectManifest::maxFileBytes, 'x');
  const std::map<std::string, std::string> written = {
      {"package.json", "{}"},
      {"ios/Podfile", "platform :ios"},
      {"ios/Pods/Manifest.lock", "x"},            // recorded, not entered
      {"node_modules/x/index.js", "x"},           // never entered
      {"android/.gradle/cache.properties", "x"},  // never entered
      {"a/b/c/d/e/f/g/h/x.json", "nine"},         // in a folder at depth 8
      {"a/b/c/d/e/f/g/h/i/y.json", "ten"},        // at depth 9: never listed
      {"src/App.TSX", "upper-case extension"},
      {".gitignore", "node_modules"},
      {".json", "only a leading dot"},
      {"README.md", "untracked"},
      {"Makefile", "no extension"},
      {"assets/exact.json", atCap},
      {"assets/over.json", atCap + "x"},  // counted, never loaded
      {"assets/latin1.json", "caf\xE9"},
  };
  for (const auto& [path, text] : written) disk.write(root + "/" + path, text);

  const ProjectManifest manifest = ProjectManifest::capture(root, disk);
  // Keys are paths relative to the root, with forward slashes.
  const TextMap expected = {
      {".gitignore", ProjectManifest::fingerprint("node_modules")},
      {"a/b/c/d/e/f/g/h/x.json", ProjectManifest::fingerprint("nine")},
      {"assets/exact.json", ProjectManifest::fingerprint(atCap)},
      {"ios/Podfile", ProjectManifest::fingerprint("platform :ios")},
      {"package.json", ProjectManifest::fingerprint("{}")},
      {"src/App.TSX", ProjectManifest::fingerprint("upper-case extension")},
  };
  EXPECT_EQ(manifest.files, expected);
  // ios/Pods is recorded as a folder, and nothing inside it appears in files.
  EXPECT_EQ(manifest.folders, (Paths{"ios/Pods"}));
  EXPECT_FALSE(manifest.truncated);
  // A root that does not exist yields an empty manifest, not a throw.
  EXPECT_EQ(ProjectManifest::capture(root + "/missing", disk), ProjectManifest{});
}

// One folder "a" of generated candidate files, then a "Pods" folder, a
// candidate and another folder; every read is counted.
class ManyFiles final : public InstallerFileSystem {
 public:
  explicit ManyFiles(std::size_t count) : count_(count) {}
  // Counts every read call and is mutable because read is const, so a test can check how many
  // files capture actually loaded.
  mutable std::size_t reads = 0;

  std::optional<std::string> read(const std::string&) const override {
    ++reads;
    return "{}";
  }
  std::optional<std::vector<std::string>> list(const std::string& path) const override {
    if (path == "root/") return Paths{"a", "b", "Pods", "z.json", "zz"};  // the root joined with ""
    // Every folder other than the root and "a" lists one file.json. That puts one candidate each
    // in b and zz, and one in Pods that capture must not enter.
    if (path != "root/a") return Paths{"file.json"};
    Paths names;
    // The offset keeps each name seven digits wide, so their text order matches the order they are
    // made in.
    for (std::size_t i = 0; i < count_; ++i) names.push_back("f" + std::to_string(1000000 + i) + ".json");
    return names;
  }
  bool isDirectory(const std::string& path) const override {
    return path == "root/a" || path == "root/b" || path == "root/Pods" || path == "root/zz";
  }
  void write(const std::string&, const std::string&) override {}
  void remove(const std::string&) override {}

 private:
  std::size_t count_;
};

TEST(ProjectManifest, TheCandidateOverTheLimitStopsTheWalk) {
  // Candidates are a's files plus b/file.json, z.json and zz/file.json, which makes the count plus
  // three. Pods is recorded as a folder and adds none.
  const ManyFiles limit(ProjectManifest::maxCandidates - 3);  // with the three others, the limit exactly
  const ProjectManifest whole = ProjectManifest::capture("root", limit);
  EXPECT_FALSE(whole.truncated);
  EXPECT_EQ(whole.files.size(), ProjectManifest::maxCandidates);
  EXPECT_EQ(whole.folders, (Paths{"Pods"}));
  EXPECT_FALSE(whole.files.contains("Pods/file.json"));

  const ManyFiles over(ProjectManifest::maxCandidates + 1);
  const ProjectManifest manifest = ProjectManifest::capture("root", over);
  EXPECT_TRUE(manifest.truncated);
  EXPECT_EQ(manifest.files.size(), ProjectManifest::maxCandidates);
  // Reads equal the limit, so the candidate that crosses it is counted but never loaded.
  EXPECT_EQ(over.reads, ProjectManifest::maxCandidates);
  // The root goes on to its next candidate: "b" is not entered, "Pods" met
  // before z.json is still recorded, and nothing after it is.
  EXPECT_FALSE(manifest.files.contains("b/file.json"));
  EXPECT_EQ(manifest.folders, (Paths{"Pods"}));
}

// Each fingerprint is taken of the path plus the version, so the same path built with "1" and with
// "2" counts as changed.
ProjectManifest manifestOf(const Paths& paths, const Paths& folders = {}, const std::string& version = "1") {
  ProjectManifest manifest;
  for (const std::string& path : paths) manifest.files[path] = ProjectManifest::fingerprint(path + version);
  manifest.folders = folders;
  return manifest;
}

TEST(ProjectManifest, DifferenceListsEachKindSorted) {
  ProjectManifest before = manifestOf({"b.json", "a.json", "gone.json", "same.json"}, {"ios/Pods"});
  ProjectManifest after = manifestOf({"b.json", "a.json", "new.json", "same.json"}, {"Pods"}, "2");
  // Copying the old fingerprint makes same.json the one unchanged file, even though after was
  // built with version "2".
  after.files["same.json"] = before.files["same.json"];
  after.truncated = true;  // plays no part
  const ProjectManifest::Difference difference = before.difference(after);
  // The groups are added, removed and changed. Each mixes folders with files and sorts by bytes,
  // so "Pods" precedes "new.json" because upper-case letters sort first.
  EXPECT_EQ(difference, (ProjectManifest::Difference{{"Pods", "new.json"}, {"gone.json", "ios/Pods"},
                                                     {"a.json", "b.json"}}));
  // all lists the changed paths first, then the added, then the removed, each group in its sorted
  // order.
  EXPECT_EQ(difference.all(), (Paths{"a.json", "b.json", "Pods", "new.json", "gone.json", "ios/Pods"}));
  EXPECT_TRUE(before.difference(before).isEmpty());
}

TEST(ProjectManifest, PackageManagerDifferenceKeepsWhatToolsWrite) {
  struct Case {
    const char* name;
    ProjectManifest before;
    ProjectManifest after;
    ProjectManifest::Difference expected;
  };
  const Paths base = {"ios/Podfile", "package.json", "src/App.tsx", "yarn.lock", "src/old.ts", "Podfile.lock"};
  // edited changes and drops one ordinary source and one lock file each, so the last case shows
  // that only the lock files survive the filter.
  ProjectManifest edited = manifestOf(base);
  edited.files["src/App.tsx"] = "changed";
  edited.files["yarn.lock"] = "changed";
  edited.files.erase("src/old.ts");
  edited.files.erase("Podfile.lock");
  // A new folder holding Gradle build files is reported once, as the folder name with a trailing
  // slash, while one holding sources only is dropped. New lock files and the Pods folder are kept,
  // but a new Swift source is not.
  const std::vector<Case> cases = {
      {"a new android folder, once", manifestOf(base),
       manifestOf({"ios/Podfile", "package.json", "src/App.tsx", "yarn.lock", "src/old.ts", "Podfile.lock",
                   "android/build.gradle", "android/settings.gradle", "android/app/src/Main.kt"}),
       {{"android/"}, {}, {}}},
      {"a new folder with sources only", manifestOf(base),
       manifestOf({"ios/Podfile", "package.json", "src/App.tsx", "yarn.lock", "src/old.ts", "Podfile.lock",
                   "android/app/src/Main.kt"}),
       {}},
      {"a lock file beside a tracked Podfile, and Pods", manifestOf(base),
       manifestOf({"ios/Podfile", "package.json", "src/App.tsx", "yarn.lock", "src/old.ts", "Podfile.lock",
                   "ios/Podfile.lock", "ios/Runner/Main.swift", "pnpm-lock.yaml"},
                  {"ios/Pods"}),
       {{"ios/Podfile.lock", "ios/Pods", "pnpm-lock.yaml"}, {}, {}}},
      {"changed and removed", manifestOf(base), edited, {{}, {"Podfile.lock"}, {"yarn.lock"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.before.packageManagerDifference(c.after), c.expected);
  }
}

TEST(ProjectManifest, PackageManagerOwnedPaths) {
  // Names match anywhere in the tree and case-sensitively, so Package.json is not owned.
  // Generated.xcconfig is owned but Debug.xcconfig is not. PrivacyInfo.xcprivacy is owned under
  // ios/Runner but not under macos/Runner.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"package.json", true},
      {"apps/web/pnpm-lock.yaml", true},
      {"ios/App.xcodeproj/project.pbxproj", true},
      {"ios/App.xcworkspace/contents.xcworkspacedata", true},
      {"lib/GeneratedPluginRegistrant.java", true},
      {"ios/Flutter/Generated.xcconfig", true},
      {"ios/Config/Debug.xcconfig", false},
      {"ios/Runner/PrivacyInfo.xcprivacy", true},
      {"macos/Runner/PrivacyInfo.xcprivacy", false},
      {"ios/Pods", true},
      {"src/App.tsx", false},
      {"Package.json", false},
      {"android/build.gradle", false},
  };
  for (const auto& [path, owned] : cases) EXPECT_EQ(ProjectManifest::isPackageManagerOwned(path), owned) << path;
}

TEST(ProjectManifest, EveryKeyIsRequired) {
  const ProjectManifest manifest = manifestOf({"a.json"}, {"Pods"});
  // An encode then decode gives back an equal manifest. Each text after it lacks one of the three
  // keys, and every one must throw DecodingError.
  EXPECT_EQ(KestrelJSON::decoder().decode<ProjectManifest>(KestrelJSON::encoder(false).encode(manifest)), manifest);
  for (const char* text : {R"({"folders":[],"truncated":false})", R"({"files":{},"truncated":false})",
                           R"({"files":{},"folders":[]})"}) {
    EXPECT_THROW(KestrelJSON::decoder().decode<ProjectManifest>(text), DecodingError) << text;
  }
}

}  // namespace
}  // namespace Kestrel::ProjectManifestTests
