/*
 * Tests the Xcode installer's status check and its file-system entry points. status compares a
 * project with a trial install plan. Text that isn't a project, or an untouched app, is not
 * installed, and a golden project's expected output is installed. A framework link left by an
 * earlier install, without the rest, is partial and carries the plan's summary. The second test
 * checks the errors for unreadable or unparsable project files. It also checks that planning
 * through a file system under a root equals planning from the project text and a reader.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Xcode/XcodeGoldenProjects.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::XcodeEntryPointsTests {
namespace {

using XcodeGoldenProjects::Files;
using XcodeGoldenProjects::goldenCases;

// Throws for an unknown name, so a misspelt case fails the test instead of using an empty project.
const XcodeGoldenProjects::GoldenCase& golden(const std::string& name) {
  for (const auto& c : goldenCases) {
    if (c.name == name) return c;
  }
  throw std::runtime_error("no golden project " + name);
}

// A golden project with its install applied.
Files installedFiles(const std::string& name) {
  Files files = golden(name).projectFiles();
  // Files the install rewrites replace the originals, and files it leaves alone are kept, which
  // gives the project as it stands after installing.
  for (auto& [path, text] : XcodeGoldenProjects::filesUnder(golden(name).folder() / "expected")) files[path] = text;
  return files;
}

TEST(XcodeStatus, FromTheHelpersTracesAndATrialPlan) {
  const std::string app = "com.apple.product-type.application";
  const auto appWithDebug = [&](const std::string& debugSettings) {
    return TestSupport::xcodeProjectText({{"App", app, {{"Debug", debugSettings}, {"Release", ""}}}});
  };
  // In array form, "-framework" and KestrelKit are two separate linker arguments, which status
  // treats as a trace of an earlier install.
  const std::string arrayTrace = appWithDebug("OTHER_LDFLAGS = (\"-framework\", KestrelKit);");
  const XcodeInstallOptions standard = XcodeInstallOptions::standard();
  XcodeInstallOptions missingTarget = standard;
  missingTarget.targets = std::vector<std::string>{"Missing"};
  const Files noFiles;
  const Files installed = installedFiles("Fresh");
  const Files installedWithNote = installedFiles("NoDebug");
  // The partial status must carry this whole summary, so it is taken from a real plan, not written
  // out by hand.
  const std::vector<std::string> missing =
      XcodeInstaller(standard).plan("App.xcodeproj", arrayTrace, XcodeGoldenProjects::reader(noFiles)).summary;
  ASSERT_FALSE(missing.empty());
  EXPECT_EQ(missing.front(),
            "Adds the KestrelKit Swift package (https://github.com/quibo-dev/KestrelKit, 0.1.7 or newer) to App.xcodeproj.");
  struct Case {
    const char* what;
    XcodeInstallOptions options;
    std::string pbxproj;
    const Files* files;
    InstallStatus status;
  };
  // Only a target-level array trace counts. A single string holding both words is one flag, and
  // the same flag at project level is ignored. A trace plus a target that cannot be found gives a
  // partial status with a fixed message.
  const Case cases[] = {
      {"not a project", standard, "not a project", &noFiles, InstallStatus::notInstalled()},
      {"untouched", standard, appWithDebug(""), &noFiles, InstallStatus::notInstalled()},
      {"installed", standard, installed.at("App.xcodeproj/project.pbxproj"), &installed, InstallStatus::installed()},
      {"installed, the plan only has notes", golden("NoDebug").installOptions(),
       installedWithNote.at("App.xcodeproj/project.pbxproj"), &installedWithNote, InstallStatus::installed()},
      {"an array naming the framework", standard, arrayTrace, &noFiles, InstallStatus::partial(missing)},
      {"a string is one flag here", standard, appWithDebug("OTHER_LDFLAGS = \"-ObjC -framework KestrelKit\";"),
       &noFiles, InstallStatus::notInstalled()},
      {"a project-level flag is no trace", standard,
       TestSupport::xcodeProjectText({{"App", app, {{"Debug", ""}}}}, "OTHER_LDFLAGS = (\"-framework KestrelKit\");"),
       &noFiles, InstallStatus::notInstalled()},
      {"a trace and a target that is missing", missingTarget, arrayTrace, &noFiles,
       InstallStatus::partial({"The project couldn't be checked."})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XcodeInstaller(c.options).status("App.xcodeproj", c.pbxproj, XcodeGoldenProjects::reader(*c.files)),
              c.status)
        << c.what;
  }
}

TEST(XcodeEntryPoints, ReadTheBundlesProjectFileUnderTheRoot) {
  const XcodeInstaller installer(XcodeInstallOptions::standard());
  // Returns the InstallerError's description, or "planned" if no error is thrown, so install and
  // uninstall can share the same expectations.
  const auto failure = [&](const InstallerFileSystem& fs, const std::string& projectPath, bool install) {
    try {
      if (install) {
        (void)installer.plan(projectPath, fs, "/root");
      } else {
        (void)installer.uninstallPlan(projectPath, fs, "/root", std::nullopt);
      }
    } catch (const InstallerError& error) {
      return error.description();
    }
    return std::string("planned");
  };
  const MemoryFileSystem empty;
  const MemoryFileSystem notAProject(Files{{"/root/App.xcodeproj/project.pbxproj", "not a project"}});
  for (const bool install : {true, false}) {
    // The message names the path relative to the root, not the full /root path.
    EXPECT_EQ(failure(empty, "App.xcodeproj", install), "Couldn't read App.xcodeproj/project.pbxproj.");
    EXPECT_EQ(failure(empty, "ios/App.xcodeproj", install), "Couldn't read ios/App.xcodeproj/project.pbxproj.");
    EXPECT_TRUE(failure(notAProject, "App.xcodeproj", install).starts_with("Couldn't understand the project file ("));
  }

  // Every other file is read through the same file system and root.
  Files rooted;
  // Moves the golden files under /root so the file-system entry point must prefix the root to
  // every path it reads.
  for (const auto& [path, text] : golden("Fresh").projectFiles()) rooted["/root/" + path] = text;
  const MemoryFileSystem fs(rooted);
  const Files files = golden("Fresh").projectFiles();
  const InstallPlan plan = installer.plan("App.xcodeproj", fs, "/root");
  EXPECT_EQ(plan, installer.plan("App.xcodeproj", files.at("App.xcodeproj/project.pbxproj"),
                                 XcodeGoldenProjects::reader(files)));
  // The project sits directly under the root, so the working directory is ".".
  EXPECT_EQ(plan.workingDirectory, ".");
}

}  // namespace
}  // namespace Kestrel::XcodeEntryPointsTests
