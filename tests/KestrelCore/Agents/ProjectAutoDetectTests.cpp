/*
 * Checks the pieces that guess which project folder the user is working in. These are ordered
 * sources with labels, candidate folders, recognisers for dev-server and build command lines, the
 * reading of Xcode derived-data plists, matching a Simulator app to its build, protected-folder
 * checks, and the final ranking. Command lines are tested as plain strings, and the plist inputs
 * are built with libplist in both XML and binary form. rank() brings these together: it sorts by
 * source and drops empty, root, home, protected, duplicate and nested folders, as the cases show.
 */
#include "KestrelCore/Agents/ProjectAutoDetect.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <unordered_set>

namespace Kestrel::ProjectAutoDetectTests {
namespace {

namespace PAD = ProjectAutoDetect;

// Raw values are the positions 0 to 4, enum comparison follows that order, and any value outside
// it gives nullopt.
TEST(ProjectSource, HasRawValuesLabelsAndOrder) {
  const std::vector<std::pair<ProjectSource, std::string_view>> expected = {
      {ProjectSource::agentSession, "from your agent"}, {ProjectSource::metro, "from Metro"},
      {ProjectSource::flutterRun, "from flutter run"},  {ProjectSource::xcode, "from Xcode"},
      {ProjectSource::simulatorApp, "from the Simulator"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto [source, label] = expected[i];
    EXPECT_EQ(ProjectSources::rawValue(source), static_cast<std::int64_t>(i));
    EXPECT_EQ(ProjectSources::fromRawValue(static_cast<std::int64_t>(i)), source);
    EXPECT_EQ(ProjectSources::label(source), label);
    if (i > 0) {
      EXPECT_LT(expected[i - 1].first, source);
    }
  }
  EXPECT_EQ(ProjectSources::fromRawValue(-1), std::nullopt);
  EXPECT_EQ(ProjectSources::fromRawValue(5), std::nullopt);
}

TEST(ProjectCandidate, NamesItsFolderAndComparesEveryField) {
  // name() ignores trailing slashes and takes the last component, while the root alone stays "/".
  EXPECT_EQ((ProjectCandidate{"/Users/a/App//", ProjectSource::metro, {}}.name()), "App");
  EXPECT_EQ((ProjectCandidate{"/", ProjectSource::metro, {}}.name()), "/");
  const ProjectCandidate base{"/a", ProjectSource::metro, "pid 7"};
  // The copy of base collapses into it, but a change to any one of path, source or detail makes a
  // distinct candidate, so five entries leave four.
  const std::unordered_set<ProjectCandidate> set = {base, ProjectCandidate{"/a", ProjectSource::metro, "pid 7"},
                                                     ProjectCandidate{"/a", ProjectSource::xcode, "pid 7"},
                                                     ProjectCandidate{"/a", ProjectSource::metro, std::nullopt},
                                                     ProjectCandidate{"/b", ProjectSource::metro, "pid 7"}};
  EXPECT_EQ(set.size(), 4u);
}

TEST(ProjectAutoDetect, ParsesProcessLines) {
  // Blank lines, non-numeric pids and lines holding only a pid are dropped, and signed pids parse.
  // A space must follow the pid, so "9\tnode x" is dropped, while in "+8 \ta  b\t " the tab and
  // the trailing whitespace are trimmed and the inner spacing stays.
  const std::vector<PAD::Process> expected = {{123, "node metro.js"}, {-7, "x"}, {8, "a  b"}};
  EXPECT_EQ(PAD::parsePSArgs("  123 node metro.js\n\nabc def\n456\n-7 x\n+8 \ta  b\t \n9\tnode x\n"), expected);
}

TEST(ProjectAutoDetect, RecognisesDevelopmentServersAndBuilds) {
  // Matching ignores case, as NODE ... START shows. A react-native path with start, expo start,
  // metro's cli, @expo/cli or a bare metro word all match, while npx react-native start and
  // metro.js do not.
  const std::vector<std::pair<std::string_view, bool>> metro = {
      {"/usr/local/bin/node /app/node_modules/.bin/react-native start", true},
      {"node cli.js start", false},
      {"bun x expo start", true},
      {"node /app/node_modules/metro/src/cli.js", true},
      {"npx react-native start", false},
      {"NODE /x/@React-Native/CLI/build/bin.js START", true},
      {"node /x/react-native/cli.js startup", true},
      {"node /x/@expo/cli/build/bin/cli", true},
      {"node server metro", true},
      {"node server metro.js", false},
  };
  for (const auto& [line, expected] : metro) EXPECT_EQ(PAD::isMetro(line), expected) << line;

  // flutter run matches whether it is called by path or through the dart snapshot, but the match
  // is case-sensitive and needs the run word.
  const std::vector<std::pair<std::string_view, bool>> flutter = {
      {"flutter run -d 00008110", true},
      {"/opt/flutter/bin/cache/dart-sdk/bin/dart /opt/flutter/bin/cache/flutter_tools.snapshot run", true},
      {"flutter attach", false},
      {"Flutter run", false},
      {"/opt/flutter/bin/flutter run", true},
      {"flutter", false},
  };
  for (const auto& [line, expected] : flutter) EXPECT_EQ(PAD::isFlutterRun(line), expected) << line;

  // A -workspace word wins over -project, and the result is the folder of the word after the flag.
  // Words split at spaces, so a path with a space is cut short.
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> xcodebuild = {
      {"xcodebuild -project /Users/a/App/App.xcodeproj -scheme App build", "/Users/a/App"},
      {"/usr/bin/xcodebuild  -project /Users/a/P/App.xcodeproj -workspace /Users/a/W/App.xcworkspace", "/Users/a/W"},
      {"xcodebuild -showsdks", std::nullopt},
      {"make -project /Users/a/App/App.xcodeproj", std::nullopt},
      {"xcodebuild -workspace", std::nullopt},
      {"xcodebuild -workspace -project /a/B.xcodeproj", "-project"},  // the word after the flag, whatever it is
      {"xcodebuild -project /Users/a/My App/App.xcodeproj", "/Users/a/My"},
  };
  for (const auto& [line, expected] : xcodebuild) EXPECT_EQ(PAD::xcodebuildProject(line), expected) << line;
}

TEST(ProjectAutoDetect, FindsTheFolderHoldingAProject) {
  // containingFolder goes to the folder above the outermost .xcodeproj or .xcworkspace and strips
  // trailing slashes. It gives empty for the root, for empty input and for a project with no
  // folder above it, and doubled slashes stay.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/Users/a/App/App.xcodeproj/project.xcworkspace/", "/Users/a/App"},
      {"/Users/a/App/", "/Users/a/App"},
      {"/", ""},
      {"", ""},
      {"App.xcworkspace", ""},
      {"/App.xcodeproj", ""},
      {"ios/App.xcworkspace", "ios"},
      {"/a//b/App.xcodeproj", "/a//b"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(PAD::containingFolder(path), expected) << path;
}

// Serialises root as binary or XML, copies the bytes, frees the buffer with the matching call and
// frees root, so the caller hands root over.
std::string serialised(plist_t root, bool binary) {
  char* data = nullptr;
  std::uint32_t length = 0;
  std::string bytes;
  if (binary) {
    plist_to_bin(root, &data, &length);
    bytes.assign(data, length);
    plist_to_bin_free(data);
  } else {
    plist_to_xml(root, &data, &length);
    bytes.assign(data, length);
    plist_to_xml_free(data);
  }
  plist_free(root);
  return bytes;
}

// The dictionary takes ownership of workspaceValue, and serialised() frees both.
std::string plistWith(plist_t workspaceValue, bool binary) {
  plist_t root = plist_new_dict();
  plist_dict_set_item(root, "WorkspacePath", workspaceValue);
  return serialised(root, binary);
}

TEST(ProjectAutoDetect, ReadsTheWorkspaceOfDerivedData) {
  // A workspace path gives its folder and a plain folder is kept. A non-string value, a
  // non-dictionary root and a missing key all give nullopt, in either format.
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    EXPECT_EQ(PAD::derivedDataWorkspace(plistWith(plist_new_string("/Users/a/App/App.xcworkspace"), binary)),
              "/Users/a/App");
    EXPECT_EQ(PAD::derivedDataWorkspace(plistWith(plist_new_string("/Users/a/Tool"), binary)), "/Users/a/Tool");
    EXPECT_EQ(PAD::derivedDataWorkspace(plistWith(plist_new_uint(7), binary)), std::nullopt);
    EXPECT_EQ(PAD::derivedDataWorkspace(serialised(plist_new_string("/Users/a/App"), binary)), std::nullopt);
    EXPECT_EQ(PAD::derivedDataWorkspace(serialised(plist_new_dict(), binary)), std::nullopt);
  }
  // Empty input, corrupt binary and truncated XML also give nullopt rather than throwing.
  EXPECT_EQ(PAD::derivedDataWorkspace(""), std::nullopt);
  EXPECT_EQ(PAD::derivedDataWorkspace("bplist00\xFF\x00garbage"), std::nullopt);
  EXPECT_EQ(PAD::derivedDataWorkspace("<plist><dict><key>WorkspacePath</key>"), std::nullopt);
}

TEST(ProjectAutoDetect, MatchesASimulatorAppToItsBuild) {
  // The product name must match exactly, case included, and the first build holding it gives its
  // folder, so the second App build is never reached.
  const std::vector<PAD::DerivedBuild> derived = {
      {{"Widget", "AppTests"}, "/Users/a/Other/Other.xcodeproj"},
      {{"App"}, "/Users/a/App/App.xcworkspace"},
      {{"App"}, "/Users/a/Second/App.xcworkspace"},
  };
  EXPECT_EQ(PAD::matchSimulatorApp("App", derived), "/Users/a/App");
  EXPECT_EQ(PAD::matchSimulatorApp("app", derived), std::nullopt);
  EXPECT_EQ(PAD::matchSimulatorApp("App", {}), std::nullopt);
}

TEST(ProjectAutoDetect, KeepsOutOfProtectedFolders) {
  // Protected means Desktop, Documents or Downloads right under home, as whole components with
  // exact case. Home may lack its trailing slash, but a doubled slash stops the match.
  const std::vector<std::tuple<std::string_view, std::string_view, bool>> cases = {
      {"/Users/a/Desktop", "/Users/a/", true},     {"/Users/a/Documents/App", "/Users/a/", true},
      {"/Users/a/DesktopApps", "/Users/a/", false}, {"/Users/a/desktop/App", "/Users/a/", false},
      {"/Users/a/Downloads/", "/Users/a", true},    {"/Users/a/Desktop", "/Users/a//", false},
      {"/Users/a/Code/Desktop", "/Users/a", false},
  };
  for (const auto& [path, home, expected] : cases) EXPECT_EQ(PAD::isInProtectedFolder(path, home), expected) << path;
}

TEST(ProjectAutoDetect, RanksBySourceAndDropsUnusableAndNestedFolders) {
  using S = ProjectSource;
  // The agent-session App ranks first. Its metro duplicate and the nested ios folder drop, home
  // and the Documents folder go, and Other stays.
  const std::vector<ProjectCandidate> candidates = {
      {"/Users/a/App/ios", S::xcode, {}},   {"/Users/a/App", S::agentSession, "first"},
      {"/Users/a/App", S::metro, {}},       {"/Users/a/Other", S::simulatorApp, {}},
      {"/Users/a", S::agentSession, {}},    {"/Users/a/Documents/X", S::agentSession, {}},
  };
  const std::vector<ProjectCandidate> expected = {{"/Users/a/App", S::agentSession, "first"},
                                                  {"/Users/a/Other", S::simulatorApp, {}}};
  EXPECT_EQ(PAD::rank(candidates, "/Users/a"), expected);

  // Empty, root, home with a trailing slash and Desktop are dropped, while AppsNew stays because
  // it is a separate component and not inside Apps.
  const std::vector<ProjectCandidate> more = {
      {"/Users/a/Apps/x", S::xcode, {}},  {"", S::agentSession, {}},       {"/", S::agentSession, {}},
      {"/Users/a/", S::metro, {}},        {"/Users/a/Apps", S::xcode, {}},  {"/Users/a/AppsNew", S::xcode, {}},
      {"/Users/a/B", S::flutterRun, {}},  {"/Users/a/Desktop", S::metro, {}},
  };
  // Same source keeps the host's order, so the containing folder comes after
  // the folder inside it and both stay.
  const std::vector<ProjectCandidate> ranked = {{"/Users/a/B", S::flutterRun, {}},
                                                {"/Users/a/Apps/x", S::xcode, {}},
                                                {"/Users/a/Apps", S::xcode, {}},
                                                {"/Users/a/AppsNew", S::xcode, {}}};
  EXPECT_EQ(PAD::rank(more, "/Users/a"), ranked);
  // With a trailing slash on home only the protected test drops it.
  EXPECT_EQ(PAD::rank({{"/Users/a", S::metro, {}}, {"/Users/a/Desktop/x", S::metro, {}}}, "/Users/a/"),
            (std::vector<ProjectCandidate>{{"/Users/a", S::metro, {}}}));
}

}  // namespace
}  // namespace Kestrel::ProjectAutoDetectTests
