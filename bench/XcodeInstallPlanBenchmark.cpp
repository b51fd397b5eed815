// Planning the helper's install into a synthetic Xcode project of 1,000,
// 10,000 or 100,000 objects, laid out as Xcode writes them (one commented
// section per isa): 50 app targets of 4 configurations each (Debug, Staging,
// Profile, Release), the rest file references and build files. Half the
// targets generate their Info.plist, the other half name one of 10 Info.plist
// files held in memory. Each iteration plans the whole install: one parse,
// the lookups and debug rules, every edit, the second parse of the result and
// the Info.plist edits. Bytes are the project text's, so the rate reads as
// project text planned per second.
//
// The same projects once installed (the plan's changes applied): Uninstall
// plans the removal with the install's record ("record") and without it
// ("traces"); Status judges the installed project, which costs the trace
// search and a whole trial plan. Each benchmark makes one untimed call
// first to warm the allocator: the first touch of a large project's fresh
// memory costs the kernel more than the work.

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

namespace Kestrel::XcodeInstallPlanBenchmark {
namespace {

constexpr int targetCount = 50;
constexpr int plistCount = 10;
const char* const configurationNames[] = {"Debug", "Staging", "Profile", "Release"};

std::string objectID(char kind, int n) {
  std::string digits = std::to_string(n);
  return std::string(1, kind) + std::string(23 - digits.size(), '0') + digits;
}

std::string section(const std::string& isa, const std::string& body) {
  return "\n/* Begin " + isa + " section */\n" + body + "/* End " + isa + " section */\n";
}

std::string projectText(int objectCount) {
  std::string targets, configurations, lists, targetIDs;
  int made = 0;
  for (int t = 0; t < targetCount; ++t) {
    std::string configurationIDs;
    for (int c = 0; c < 4; ++c) {
      const std::string id = objectID('C', t * 4 + c);
      configurationIDs += "\t\t\t\t" + id + " /* " + configurationNames[c] + " */,\n";
      std::string settings = "\t\t\t\tPRODUCT_NAME = \"$(TARGET_NAME)\";\n\t\t\t\tSDKROOT = iphoneos;\n";
      if (t % 2 == 0) {
        settings = "\t\t\t\tGENERATE_INFOPLIST_FILE = YES;\n" + settings;
      } else {
        settings = "\t\t\t\tINFOPLIST_FILE = \"Info" + std::to_string(t % plistCount) + ".plist\";\n" + settings;
      }
      if (c == 1) settings += "\t\t\t\tSWIFT_ACTIVE_COMPILATION_CONDITIONS = \"$(inherited) DEBUG\";\n";
      if (c == 2) settings = "\t\t\t\tOTHER_LDFLAGS = \"$(inherited) -lz\";\n" + settings;
      configurations += "\t\t" + id + " /* " + configurationNames[c] + " */ = {\n\t\t\tisa = XCBuildConfiguration;\n" +
                        "\t\t\tbuildSettings = {\n" + settings + "\t\t\t};\n\t\t\tname = " + configurationNames[c] +
                        ";\n\t\t};\n";
      ++made;
    }
    const std::string list = objectID('L', t);
    lists += "\t\t" + list + " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n" + configurationIDs +
             "\t\t\t);\n\t\t\tdefaultConfigurationName = Release;\n\t\t};\n";
    const std::string id = objectID('T', t);
    targets += "\t\t" + id + " /* App" + std::to_string(t) + " */ = {\n\t\t\tisa = PBXNativeTarget;\n" +
               "\t\t\tbuildConfigurationList = " + list + ";\n\t\t\tname = App" + std::to_string(t) +
               ";\n\t\t\tpackageProductDependencies = (\n\t\t\t);\n" +
               "\t\t\tproductType = \"com.apple.product-type.application\";\n\t\t};\n";
    targetIDs += "\t\t\t\t" + id + " /* App" + std::to_string(t) + " */,\n";
    made += 2;
  }
  const std::string project = "\t\t" + objectID('P', 0) + " /* Project object */ = {\n\t\t\tisa = PBXProject;\n" +
                              "\t\t\tbuildConfigurationList = " + objectID('L', targetCount) + ";\n" +
                              "\t\t\ttargets = (\n" + targetIDs + "\t\t\t);\n\t\t};\n";
  lists += "\t\t" + objectID('L', targetCount) +
           " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n\t\t\t);\n\t\t};\n";
  made += 2;
  std::string buildFiles, fileReferences;
  for (int i = 0; made < objectCount; ++i) {
    const std::string name = "Source" + std::to_string(i) + ".swift";
    if (i % 2 == 0) {
      fileReferences += "\t\t" + objectID('F', i) + " /* " + name + " */ = {isa = PBXFileReference; " +
                        "lastKnownFileType = sourcecode.swift; path = " + name + "; sourceTree = \"<group>\"; };\n";
    } else {
      buildFiles += "\t\t" + objectID('B', i) + " /* " + name + " in Sources */ = {isa = PBXBuildFile; fileRef = " +
                    objectID('F', i - 1) + " /* " + name + " */; };\n";
    }
    ++made;
  }
  return "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = 77;\n\tobjects = {\n" +
         section("PBXBuildFile", buildFiles) + section("PBXFileReference", fileReferences) +
         section("PBXNativeTarget", targets) + section("PBXProject", project) +
         section("XCBuildConfiguration", configurations) + section("XCConfigurationList", lists) +
         "\t};\n\trootObject = " + objectID('P', 0) + " /* Project object */;\n}\n";
}

using Files = std::map<std::string, std::string, std::less<>>;

Files plistFiles() {
  Files files;
  for (int i = 0; i < plistCount; ++i) {
    files["Info" + std::to_string(i) + ".plist"] =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n"
        "\t<string>App</string>\n</dict>\n</plist>\n";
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

// A synthetic project with the install applied, and the install's record.
struct Installed {
  Files files;
  InstallRecord record;
};

Installed installedProject(int objectCount) {
  Installed installed{plistFiles(), {}};
  const std::string text = projectText(objectCount);
  const InstallPlan plan =
      XcodeInstaller(XcodeInstallOptions::standard()).plan("App.xcodeproj", text, reader(installed.files));
  for (const FileChange& change : plan.changes) installed.files[change.path] = change.after.value_or("");
  installed.record = plan.record.value_or(InstallRecord{});
  return installed;
}

void BM_XcodeInstallPlan(benchmark::State& state) {
  const std::string text = projectText(static_cast<int>(state.range(0)));
  const Files files = plistFiles();
  const XcodeBuildNature::ReadFile read = reader(files);
  const XcodeInstaller installer(XcodeInstallOptions::standard());
  std::size_t changes = installer.plan("App.xcodeproj", text, read).changes.size();
  for (auto _ : state) {
    const InstallPlan plan = installer.plan("App.xcodeproj", text, read);
    changes = plan.changes.size();
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["projectKB"] = static_cast<double>(text.size()) / 1024.0;
  state.counters["changes"] = static_cast<double>(changes);
}

BENCHMARK(BM_XcodeInstallPlan)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_XcodeUninstallPlan(benchmark::State& state) {
  const Installed installed = installedProject(static_cast<int>(state.range(0)));
  const std::string& text = installed.files.at("App.xcodeproj/project.pbxproj");
  const std::optional<InstallRecord> record =
      state.range(1) != 0 ? std::optional(installed.record) : std::optional<InstallRecord>();
  const XcodeInstaller installer(XcodeInstallOptions::standard());
  const XcodeBuildNature::ReadFile read = reader(installed.files);
  std::size_t changes = installer.uninstallPlan("App.xcodeproj", text, read, record).changes.size();
  for (auto _ : state) {
    const InstallPlan plan = installer.uninstallPlan("App.xcodeproj", text, read, record);
    changes = plan.changes.size();
    benchmark::DoNotOptimize(plan);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["projectKB"] = static_cast<double>(text.size()) / 1024.0;
  state.counters["changes"] = static_cast<double>(changes);
  state.SetLabel(record ? "record" : "traces");
}

BENCHMARK(BM_XcodeUninstallPlan)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

void BM_XcodeStatus(benchmark::State& state) {
  const Installed installed = installedProject(static_cast<int>(state.range(0)));
  const std::string& text = installed.files.at("App.xcodeproj/project.pbxproj");
  const XcodeInstaller installer(XcodeInstallOptions::standard());
  const XcodeBuildNature::ReadFile read = reader(installed.files);
  InstallStatus status = installer.status("App.xcodeproj", text, read);
  for (auto _ : state) {
    status = installer.status("App.xcodeproj", text, read);
    benchmark::DoNotOptimize(status);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["installed"] = status == InstallStatus::installed() ? 1 : 0;
}

BENCHMARK(BM_XcodeStatus)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::XcodeInstallPlanBenchmark
