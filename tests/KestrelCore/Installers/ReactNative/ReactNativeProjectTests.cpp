/*
 * Tests how the React Native installer loads a project and what it derives from the files. It
 * reads package.json and collects lockfile names from the project directory and from each ancestor
 * up to the root. It finds iOS Info.plist files through Xcode app targets, or falls back to a
 * folder when no project can be used. A counting file system wraps the in-memory one, so tests can
 * check that each file is read once and which directories are listed, in order. Further tests
 * cover parsing package.json, classifying the helper's dependency spec, comparing release strings
 * and building package manager commands.
 */
#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Install/PBXProjectCache.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "TestSupport/TestPaths.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::ReactNativeProjectTests {
namespace {

using Installer = ReactNativeInstaller;
using Kind = ReactNativeInstaller::Source::Kind;
using TestSupport::XcodeTargetSpec;
using TestSupport::xcodeProjectText;

// A project in memory that counts every read, by path.
class CountingFileSystem final : public InstallerFileSystem {
 public:
  // Reads and listings are forwarded to an in-memory copy of the files, and writes and removals
  // are dropped, so loading can be observed without changing anything.
  explicit CountingFileSystem(const MemoryFileSystem::Files& files) : base_(files) {}
  std::optional<std::string> read(const std::string& path) const override {
    // Counted before forwarding, so a read of a missing path still shows up in the map.
    ++reads[path];
    return base_.read(path);
  }
  std::optional<std::vector<std::string>> list(const std::string& path) const override {
    // Keeps every listing in call order, repeats included, which lets tests check the exact upward
    // walk.
    listed.push_back(path);
    return base_.list(path);
  }
  bool isDirectory(const std::string& path) const override { return base_.isDirectory(path); }
  void write(const std::string&, const std::string&) override {}
  void remove(const std::string&) override {}

  // Mutable because read and list are const in the interface but must still record each call.
  mutable std::map<std::string, int> reads;
  mutable std::vector<std::string> listed;

 private:
  MemoryFileSystem base_;
};

// Smallest plist, an empty dict, enough for a file to stand wherever an Info.plist must exist.
constexpr const char* plist = "<plist version=\"1.0\"><dict/></plist>\n";

// When package.json can't be read, loading stops at once: the Podfile in ios is never read and no
// directory is listed.
TEST(ReactNativeProject, UnreadablePackageJSONThrowsAndReadsNothingElse) {
  CountingFileSystem fs(MemoryFileSystem::Files{{"/r/apps/mobile/ios/Podfile", ""}});
  try {
    (void)Installer::project("apps/mobile", fs, "/r");
    FAIL() << "no error";
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.errorCase(), InstallerError::Case::unreadable);
    EXPECT_EQ(error.description(), "Couldn't read apps/mobile/package.json.");
  }
  // The single failed read used the root joined with the relative directory.
  EXPECT_EQ(fs.reads, (std::map<std::string, int>{{"/r/apps/mobile/package.json", 1}}));
  EXPECT_TRUE(fs.listed.empty());
}

// Lockfiles are gathered from apps/mobile, apps and the root and merged into one sorted set, while
// the project's name comes only from its own package.json.
TEST(ReactNativeProject, LoadsAtRootAndUnderAWorkspaceReadingEachFileOnce) {
  const std::string project = xcodeProjectText(
      {{"Mobile", "com.apple.product-type.application",
        {{"Debug", "INFOPLIST_FILE = \"$(SRCROOT)/Mobile/Info.plist\";"},
         {"Release", "INFOPLIST_FILE = \"$(SRCROOT)/Mobile/Info.plist\";"}}}});
  CountingFileSystem fs({
      {"/r/package.json", "{\"workspaces\": [\"apps/*\"]}"},
      {"/r/pnpm-lock.yaml", ""},
      {"/r/pnpm-workspace.yaml", ""},
      {"/r/apps/yarn.lock", ""},
      {"/r/apps/mobile/package.json", "{\"name\": \"mobile\"}"},
      {"/r/apps/mobile/package-lock.json", ""},
      {"/r/apps/mobile/node_modules/quibo-react-native/scripts/install.js", ""},
      {"/r/apps/mobile/ios/Podfile", ""},
      {"/r/apps/mobile/ios/Mobile.xcodeproj/project.pbxproj", project},
      {"/r/apps/mobile/ios/Mobile/Info.plist", plist},
  });
  const Installer::Project mobile = Installer::project("apps/mobile", fs, "/r");
  // The set holds package-lock.json from the project, yarn.lock from apps and both pnpm files from
  // the root. The plist path is relative to the project directory.
  EXPECT_EQ(mobile, (Installer::Project{
                        .directory = "apps/mobile",
                        .packageJSON = "{\"name\": \"mobile\"}",
                        .lockfileNames = {"package-lock.json", "pnpm-lock.yaml", "pnpm-workspace.yaml", "yarn.lock"},
                        .autoInstallerAvailable = true,
                        .iosInfoPlists = {"ios/Mobile/Info.plist"},
                        .hasPodfile = true,
                    }));
  // The walk lists the project directory, then each ancestor up to the root (written /r/.), and
  // last the ios folder where Xcode projects are looked for.
  EXPECT_EQ(fs.listed, (std::vector<std::string>{"/r/apps/mobile", "/r/apps", "/r/.", "/r/apps/mobile/ios"}));
  // Every file that loading touched was read once, the Info.plist named by the Xcode project
  // included.
  for (const auto& [path, count] : fs.reads) EXPECT_EQ(count, 1) << path;
  EXPECT_EQ(fs.reads.count("/r/apps/mobile/ios/Mobile/Info.plist"), 1U);

  // Cleared so the second load's listings are checked alone; reads keep piling up and are not
  // checked again.
  fs.listed.clear();
  // Loading the root walks only the root, so lockfiles under apps and apps/mobile are not seen,
  // and /r/ios does not exist.
  const Installer::Project root = Installer::project(".", fs, "/r");
  EXPECT_EQ(root.lockfileNames, (std::set<std::string, std::less<>>{"pnpm-lock.yaml", "pnpm-workspace.yaml"}));
  EXPECT_FALSE(root.autoInstallerAvailable);
  EXPECT_FALSE(root.hasPodfile);
  EXPECT_TRUE(root.iosInfoPlists.empty());
  EXPECT_EQ(fs.listed, (std::vector<std::string>{"/r/.", "/r/ios"}));
}

// With an absolute directory and an empty root, the walk climbs /abs/app, /abs and / and stops.
// Lockfiles from both ancestors are collected, though the project itself has none.
TEST(ReactNativeProject, AbsoluteDirectoryWalkEnds) {
  CountingFileSystem fs({{"/abs/app/package.json", "{}"}, {"/abs/yarn.lock", ""}, {"/bun.lock", ""}});
  const Installer::Project project = Installer::project("/abs/app", fs, "");
  EXPECT_EQ(project.lockfileNames, (std::set<std::string, std::less<>>{"bun.lock", "yarn.lock"}));
  EXPECT_EQ(fs.listed, (std::vector<std::string>{"/abs/app", "/abs", "/", "/abs/app/ios"}));
}

// Loads real fixture directories through the local file system. The monorepo member has no
// Podfile, and the yarn.lock found above it selects yarn when no second hint is given.
TEST(ReactNativeProject, LoadsTheFixtureProjects) {
  const LocalFileSystem fs;
  const std::string projects = TestSupport::testsFile("fixtures/projects");
  const Installer::Project bare = Installer::project("BareReactNativeApp", fs, projects);
  EXPECT_EQ(bare.lockfileNames, (std::set<std::string, std::less<>>{"package-lock.json"}));
  EXPECT_TRUE(bare.hasPodfile);
  EXPECT_EQ(bare.iosInfoPlists, std::vector<std::string>{"ios/BareApp/Info.plist"});
  const Installer::Project mobile = Installer::project("apps/mobile", fs, projects + "/YarnMonorepo");
  EXPECT_EQ(mobile.lockfileNames, (std::set<std::string, std::less<>>{"yarn.lock"}));
  EXPECT_FALSE(mobile.hasPodfile);
  EXPECT_EQ(Installer::detectPackageManager(mobile.lockfileNames, std::nullopt), Installer::PackageManager::yarn);
}

// The iOS folder "ios" of a project at the root "/r".
std::vector<std::string> plists(MemoryFileSystem::Files files, std::vector<std::string>* outside = nullptr) {
  // Each path is placed under /r/ios/, so cases name files relative to the ios folder. A fresh
  // PBXProjectCache per call keeps parsed projects from one case out of the next.
  MemoryFileSystem::Files rooted;
  for (auto& [path, text] : files) rooted["/r/ios/" + path] = std::move(text);
  const MemoryFileSystem fs(rooted);
  PBXProjectCache projects;
  // Results are relative to the project directory, so they start with ios/. When outside is given,
  // it collects plist paths that point out of the project.
  return Installer::iosInfoPlists("ios", fs, "/r", projects, outside);
}

std::string appProject(std::vector<std::pair<std::string, std::string>> configurations,
                       const std::string& name = "App") {
  // Project text with a single iOS application target whose configurations carry the given
  // settings.
  return xcodeProjectText({{name, "com.apple.product-type.application", std::move(configurations)}});
}

TEST(ReactNativeProject, InfoPlistsFromAppTargets) {
  using Plists = std::vector<std::string>;
  // Debug configurations come first whatever their order in the target.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj",
                     appProject({{"Release", "INFOPLIST_FILE = Release/Info.plist;"},
                                 {"Debug", "INFOPLIST_FILE = \"$(SRCROOT)/MyApp/Info.plist\";"}})},
                    {"MyApp/Info.plist", plist},
                    {"Release/Info.plist", plist}}),
            (Plists{"ios/MyApp/Info.plist"}));
  // A value still holding a variable does not count; the next one is tried.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj",
                     appProject({{"Debug", "INFOPLIST_FILE = \"$(TARGET_NAME)/Info.plist\";"},
                                 {"Release", "INFOPLIST_FILE = MyApp/Info.plist;"}})},
                    {"MyApp/Info.plist", plist}}),
            (Plists{"ios/MyApp/Info.plist"}));
  // The first usable value decides even when its file is missing.
  const std::string missingFirst = xcodeProjectText({
      {"App", "com.apple.product-type.application",
       {{"Debug", "INFOPLIST_FILE = Missing/Info.plist;"}, {"Release", "INFOPLIST_FILE = Other/Info.plist;"}}},
      {"Second", "com.apple.product-type.application", {{"Debug", "INFOPLIST_FILE = Second/Info.plist;"}}},
  });
  // App's Debug value is usable but its file is missing, so App yields nothing, and its Release
  // file Other/Info.plist is not used even though it exists. Second supplies the only result.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj", missingFirst},
                    {"Other/Info.plist", plist},
                    {"Second/Info.plist", plist}}),
            (Plists{"ios/Second/Info.plist"}));
  // Two targets naming one file give it once; a macOS app and a framework
  // are passed over; Pods.xcodeproj is never read.
  const std::string twoTargets = xcodeProjectText({
      {"App", "com.apple.product-type.application", {{"Debug", "INFOPLIST_FILE = Shared/Info.plist;"}}},
      {"Clip", "com.apple.product-type.application", {{"Debug", "INFOPLIST_FILE = Shared/Info.plist;"}}},
      {"Mac", "com.apple.product-type.application",
       {{"Debug", "SDKROOT = macosx; INFOPLIST_FILE = Mac/Info.plist;"}}},
      {"Kit", "com.apple.product-type.framework", {{"Debug", "INFOPLIST_FILE = Kit/Info.plist;"}}},
  });
  // Only Shared/Info.plist comes through: Clip's duplicate is collapsed, Mac is excluded by
  // SDKROOT = macosx, and Kit by its framework product type.
  EXPECT_EQ(plists({{"A.xcodeproj/project.pbxproj", twoTargets},
                    {"Pods.xcodeproj/project.pbxproj", appProject({{"Debug", "INFOPLIST_FILE = Pods/Info.plist;"}})},
                    {"Pods/Info.plist", plist},
                    {"Shared/Info.plist", plist},
                    {"Mac/Info.plist", plist},
                    {"Kit/Info.plist", plist}}),
            (Plists{"ios/Shared/Info.plist"}));
  // Outside the project: never read nor listed, only named apart.
  Plists outside;
  // $(SRCROOT) is /r/ios, so ../../elsewhere lands one level above the project directory and is
  // reported as ../elsewhere.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj",
                     appProject({{"Debug", "INFOPLIST_FILE = \"$(SRCROOT)/../../elsewhere/Info.plist\";"}})}},
                   &outside),
            Plists{});
  // An absolute path is outside too and is reported as written.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj",
                     appProject({{"Debug", "INFOPLIST_FILE = /etc/Info.plist;"}})}},
                   &outside),
            Plists{});
  // outside accumulates across both calls in the order they ran.
  EXPECT_EQ(outside, (Plists{"../elsewhere/Info.plist", "/etc/Info.plist"}));
  // Up and back into the project is inside it.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj",
                     appProject({{"Debug", "INFOPLIST_FILE = \"$(SRCROOT)/../ios/MyApp/Info.plist\";"}})},
                    {"MyApp/Info.plist", plist}}),
            (Plists{"ios/../ios/MyApp/Info.plist"}));
}

TEST(ReactNativeProject, InfoPlistFolderFallback) {
  using Plists = std::vector<std::string>;
  // An unparseable project is skipped; the folder named like the project wins.
  EXPECT_EQ(plists({{"MyApp.xcodeproj/project.pbxproj", "not a project"},
                    {"MyApp/Info.plist", plist},
                    {"MyAppTests/Info.plist", plist},
                    {"Other/Info.plist", plist},
                    {"Pods/Info.plist", plist},
                    {"build/Info.plist", plist}}),
            (Plists{"ios/MyApp/Info.plist"}));
  // With no Xcode project at all, a single non-test folder still qualifies, and the Tests folder
  // is passed over.
  EXPECT_EQ(plists({{"Tool/Info.plist", plist}, {"ToolTests/Info.plist", plist}}), (Plists{"ios/Tool/Info.plist"}));
  // Two candidate folders, neither named after the project C, give no result.
  EXPECT_EQ(plists({{"A/Info.plist", plist}, {"B/Info.plist", plist}, {"C.xcodeproj/project.pbxproj", "x"}}),
            Plists{});
  // An empty ios folder gives no result.
  EXPECT_EQ(plists({}), Plists{});
}

TEST(ReactNativeProject, PackageJSONMustBeAnObject) {
  // Spaces around a single object are accepted.
  EXPECT_EQ(Installer::parsePackageJSON(" {\"a\": 1} "), (nlohmann::json{{"a", 1}}));
  // Arrays, strings, null, truncated or empty text and two objects in a row all fail with the same
  // parse case and payload.
  for (const char* text : {"[]", "\"main\"", "{", "", "{} {}", "null"}) {
    try {
      (void)Installer::parsePackageJSON(text);
      ADD_FAILURE() << text;
    } catch (const InstallerError& error) {
      EXPECT_EQ(error.errorCase(), InstallerError::Case::parse);
      EXPECT_EQ(error.payload(), "package.json isn't valid JSON");
    }
  }
}

TEST(ReactNativeProject, ClassifiesSpecs) {
  // Builds the download address of the helper's packaged release for a version; the classifier
  // must recognise this shape.
  const std::string release = Installer::releaseURL(Installer::helperVersion);
  EXPECT_EQ(release, "https://github.com/quibo-dev/quibo-react-native/releases/download/0.1.8/quibo-react-native-0.1.8.tgz");
  struct Case {
    std::optional<std::string> spec;
    Installer::Source expected;
  };
  // Blank specs, Unicode spaces included, count as missing like no spec. A release URL gives its
  // version from the download path segment, not from the file name, as the v2 case with file -9
  // shows, and the last two cases show the whole trimmed spec must match.
  const Case cases[] = {
      {std::nullopt, {Kind::missing, ""}},
      {"", {Kind::missing, ""}},
      {" \t\u3000", {Kind::missing, ""}},
      {"  ^0.1.8  ", {Kind::npmRange, "^0.1.8"}},
      {"\u00a0latest\t", {Kind::npmRange, "latest"}},
      {"^0.1.8\n", {Kind::npmRange, "^0.1.8\n"}},  // line breaks are not trimmed
      {"file:../quibo-react-native", {Kind::other, "file:../quibo-react-native"}},
      {"workspace:*", {Kind::other, "workspace:*"}},
      {"../helper", {Kind::other, "../helper"}},
      {" " + release + " ", {Kind::release, "0.1.8"}},
      {"https://github.com/quibo-dev/quibo-react-native/releases/download/v2/quibo-react-native-9.tgz",
       {Kind::release, "v2"}},
      // Another repository, or the dots of the host taken as any character.
      {"https://github.com/someone/quibo-react-native/releases/download/0.1.8/quibo-react-native-0.1.8.tgz",
       {Kind::other, "https://github.com/someone/quibo-react-native/releases/download/0.1.8/quibo-react-native-0.1.8.tgz"}},
      {"https://githubxcom/quibo-dev/quibo-react-native/releases/download/0.1.8/quibo-react-native-0.1.8.tgz",
       {Kind::other, "https://githubxcom/quibo-dev/quibo-react-native/releases/download/0.1.8/quibo-react-native-0.1.8.tgz"}},
      {"x" + release, {Kind::other, "x" + release}},
      {release + ".bak", {Kind::other, release + ".bak"}},
  };
  // A missing spec is labelled (none) when a case fails.
  for (const Case& c : cases) EXPECT_EQ(Installer::source(c.spec), c.expected) << c.spec.value_or("(none)");
}

// The cases show parts compare as numbers, so 0.1.8 is older than 0.1.10. Trailing zeros make no
// difference either way, as 1.0 against 1.0.0 shows. A -beta suffix does not make 1.2.0-beta older
// than 1.2.
TEST(ReactNativeProject, ComparesReleases) {
  struct Case {
    const char* a;
    const char* b;
    bool older;
  };
  const Case cases[] = {
      {"0.1.7", "0.1.8", true},   {"0.2", "0.1.9", false},    {"0.1.8", "0.1.10", true}, {"1.0", "1.0.0", false},
      {"1.0.0", "1.0", false},    {"1.2.0-beta", "1.2", false}, {"v1", "0.0.1", true},  {"", "0.0.1", true},
      {"0..1", "0.1", false},     {"0.1.8", "0.1.8", false},
      // A run of digits too long for 64 bits counts as 0.
      {"99999999999999999999", "1", true}, {"18446744073709551615", "18446744073709551614", false},
      {"18446744073709551616", "0", false},
  };
  // Both strings are printed when a case fails.
  for (const Case& c : cases) EXPECT_EQ(Installer::isOlder(c.a, c.b), c.older) << c.a << " vs " << c.b;
}

TEST(ReactNativeProject, Commands) {
  using Manager = Installer::PackageManager;
  using Command = Installer::Command;
  const std::vector<std::string> spec = {"s"};
  // npm marks dev dependencies with --save-dev, yarn and pnpm with -D, and bun with lowercase -d.
  // Passing false omits the flag.
  EXPECT_EQ(Installer::addCommand(Manager::npm, spec, true), (Command{"npm", "install", "--save-dev", "s"}));
  EXPECT_EQ(Installer::addCommand(Manager::npm, spec, false), (Command{"npm", "install", "s"}));
  EXPECT_EQ(Installer::addCommand(Manager::yarn, {"a", "b"}, true), (Command{"yarn", "add", "-D", "a", "b"}));
  EXPECT_EQ(Installer::addCommand(Manager::pnpm, spec, true), (Command{"pnpm", "add", "-D", "s"}));
  EXPECT_EQ(Installer::addCommand(Manager::bun, spec, true), (Command{"bun", "add", "-d", "s"}));
  EXPECT_EQ(Installer::addCommand(Manager::bun, spec, false), (Command{"bun", "add", "s"}));
  EXPECT_EQ(Installer::removeCommand(Manager::npm, spec), (Command{"npm", "uninstall", "s"}));
  EXPECT_EQ(Installer::removeCommand(Manager::yarn, spec), (Command{"yarn", "remove", "s"}));
  EXPECT_EQ(Installer::removeCommand(Manager::pnpm, spec), (Command{"pnpm", "remove", "s"}));
  EXPECT_EQ(Installer::removeCommand(Manager::bun, spec), (Command{"bun", "remove", "s"}));
  // Expo installs go through npx whatever the manager, with that manager's dev flag passed after
  // --.
  EXPECT_EQ(Installer::expoAddCommand(Manager::yarn, spec), (Command{"npx", "expo", "install", "s", "--", "-D"}));
  EXPECT_EQ(Installer::expoAddCommand(Manager::npm, spec), (Command{"npx", "expo", "install", "s", "--", "--save-dev"}));
  // An expo entry under devDependencies marks the project as Expo, while a react-native dependency
  // alone does not.
  EXPECT_TRUE(Installer::isExpo({{"devDependencies", {{"expo", "52"}}}}));
  EXPECT_FALSE(Installer::isExpo({{"dependencies", {{"react-native", "0.76"}}}}));
}

}  // namespace
}  // namespace Kestrel::ReactNativeProjectTests
