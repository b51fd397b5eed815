#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Install/Plparse.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/TestPaths.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::XcodeInstallPlanTests {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

const std::string framingFirst =
    "No code changes: none of your Swift files are touched. Release builds don't include KestrelKit.";
const std::string framingLast = "A backup of every changed file is kept, and Remove in Settings puts everything back.";

std::string readWhole(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every file under `folder`, by its path relative to it.
Files filesUnder(const fs::path& folder) {
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = readWhole(entry.path());
  }
  return files;
}

XcodeBuildNature::ReadFile reader(const Files& files) {
  return [&files](const std::string& path) -> std::optional<std::string> {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
}

// A golden case: the project and its files as they stand, and under
// expected/ every file as the plan leaves it; plan.txt lists the changed
// paths, the summary and the notes, record.json the install record.
struct GoldenCase {
  std::string name;
  std::function<void(XcodeInstallOptions&)> options = [](XcodeInstallOptions&) {};
};

const GoldenCase goldenCases[] = {
    {"Fresh"},
    {"Installed"},
    {"LinkerFlags"},
    {"NoDebug"},
    {"NoPickedConfiguration", [](XcodeInstallOptions& o) { o.debugConfigurations = {"Development", "QA"}; }},
    {"TwoTargets",
     [](XcodeInstallOptions& o) {
       o.package = XcodeInstallOptions::PackageSource::local("Packages/Kestrel Kit");
       o.targets = {"App", "Clip"};
     }},
    {"GeneratedPlist", [](XcodeInstallOptions& o) { o.includeVoice = false; }},
};

struct Planned {
  std::vector<std::string> paths, summary, notes;
};

Planned expectedLines(const std::string& text) {
  Planned expected;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.starts_with("change: ")) expected.paths.push_back(line.substr(8));
    if (line.starts_with("summary: ")) expected.summary.push_back(line.substr(9));
    if (line.starts_with("note: ")) expected.notes.push_back(line.substr(6));
  }
  return expected;
}

TEST(XcodeInstallPlan, GoldenProjects) {
  std::vector<std::string> written;
  for (const GoldenCase& golden : goldenCases) {
    SCOPED_TRACE(golden.name);
    const fs::path folder = TestSupport::testsFile("fixtures/xcode-install/" + golden.name);
    Files files = filesUnder(folder);
    const Files after = filesUnder(folder / "expected");
    const Planned expected = expectedLines(files.at("plan.txt"));
    std::optional<InstallRecord> record;
    if (files.contains("record.json")) record = KestrelJSON::decoder().decode<InstallRecord>(files.at("record.json"));
    std::erase_if(files, [](const auto& file) {
      return file.first.starts_with("expected/") || file.first == "plan.txt" || file.first == "record.json";
    });

    XcodeInstallOptions options = XcodeInstallOptions::standard();
    golden.options(options);
    const XcodeInstaller installer(options);
    const std::string pbxproj = files.at("App.xcodeproj/project.pbxproj");
    const InstallPlan plan = installer.plan("App.xcodeproj", pbxproj, reader(files));

    Planned got{{}, plan.summary, plan.notes};
    for (const FileChange& change : plan.changes) {
      got.paths.push_back(change.path);
      const auto before = files.find(change.path);
      EXPECT_EQ(change.before, before == files.end() ? std::nullopt : std::optional(before->second)) << change.path;
      ASSERT_TRUE(after.contains(change.path)) << change.path;
      EXPECT_EQ(change.after, after.at(change.path)) << change.path;
      written.push_back(*change.after);
    }
    EXPECT_EQ(got.paths, expected.paths);
    EXPECT_EQ(got.summary, expected.summary);
    EXPECT_EQ(got.notes, expected.notes);
    EXPECT_EQ(plan.record, record);
    EXPECT_EQ(plan.workingDirectory, ".");
    EXPECT_EQ(plan.kind, InstallerKind::xcode);
    EXPECT_EQ(plan.action, InstallPlan::Action::install);

    // Ids and texts repeat byte for byte.
    EXPECT_EQ(installer.plan("App.xcodeproj", pbxproj, reader(files)), plan);

    // Once applied, nothing is left to do.
    Files applied = files;
    for (const FileChange& change : plan.changes) applied[change.path] = *change.after;
    const InstallPlan again = installer.plan("App.xcodeproj", applied.at("App.xcodeproj/project.pbxproj"), reader(applied));
    EXPECT_TRUE(again.changes.empty());
    EXPECT_TRUE(again.summary.empty());
    EXPECT_FALSE(again.record);
    for (const std::string& note : again.notes) {
      EXPECT_NE(note, framingFirst);
      EXPECT_NE(note, framingLast);
    }
    EXPECT_NO_THROW(PBXProjectFile{applied.at("App.xcodeproj/project.pbxproj")});
  }
  if (Plparse::available()) {
    EXPECT_EQ(Plparse::failures(written), std::vector<std::string>(written.size()));
  }
}

}  // namespace
}  // namespace Kestrel::XcodeInstallPlanTests
