// Planning the helper's removal from installed Xcode projects of 1,000,
// 10,000 and 100,000 objects: 50 app targets of 4 configurations each (Debug
// with the linker flags and usage settings the install writes, the other
// three with its exclusions), every target depending on the helper product
// through a build file in its Frameworks phase, and the rest file references
// with build files listed in those phases. One iteration plans the removal
// once, with the install's record ("record") and without ("traces"); the
// Info.plist and Package.resolved reads find nothing; one untimed plan warms
// the allocator first. Bytes processed are the
// project text's, so the rate reads as project text per second; the time
// should grow about linearly with the objects.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

namespace Kestrel::XcodeRemovalBenchmark {
namespace {

constexpr int targetCount = 50;
const char* const configurationNames[] = {"Debug", "Release", "Staging", "Profile"};
const std::string linkerFlags = "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"-ObjC\",\n\t\t\t\t\t\"-framework\",\n\t\t\t\t\tKestrelKit,\n\t\t\t\t)";
const std::string exclusions = "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\tKestrelKit.framework,\n\t\t\t\t\tKestrelKit.o,\n\t\t\t\t)";

std::string objectID(char kind, int n) {
  std::string digits = std::to_string(n);
  return std::string(1, kind) + std::string(23 - digits.size(), '0') + digits;
}

struct Synthetic {
  std::string text;
  InstallRecord record;
};

Synthetic installedProject(int objectCount) {
  const XcodeInstallOptions options = XcodeInstallOptions::standard();
  // Isa to its objects' texts by id: Xcode writes each section sorted by id.
  std::map<std::string, std::map<std::string, std::string>> sections;
  InstallRecord record;
  record.createdKeys = {"project.packageReferences"};
  const std::string reference = "R00000000000000000000000 /* XCRemoteSwiftPackageReference \"KestrelKit\" */";
  sections["XCRemoteSwiftPackageReference"][reference] =
      "\t\t" + reference +
      " = {\n\t\t\tisa = XCRemoteSwiftPackageReference;\n\t\t\trepositoryURL = \"https://github.com/quibo-dev/KestrelKit\";\n"
      "\t\t\trequirement = {\n\t\t\t\tkind = upToNextMajorVersion;\n\t\t\t\tminimumVersion = 0.1.7;\n\t\t\t};\n\t\t};\n";
  const int perTarget = 5 + 4;  // target, list, phase, product, build file and the configurations
  const int fillers = std::max(0, (objectCount - targetCount * perTarget - 3) / 2);
  std::string targetIDs;
  for (int t = 0; t < targetCount; ++t) {
    const std::string name = "App" + std::to_string(t);
    const std::string product = objectID('Q', t) + " /* KestrelKit */";
    const std::string buildFile = objectID('B', t) + " /* KestrelKit in Frameworks */";
    sections["XCSwiftPackageProductDependency"][product] = "\t\t" + product +
                                                   " = {\n\t\t\tisa = XCSwiftPackageProductDependency;\n\t\t\tpackage = " +
                                                   reference + ";\n\t\t\tproductName = KestrelKit;\n\t\t};\n";
    sections["PBXBuildFile"][buildFile] = "\t\t" + buildFile + " = {isa = PBXBuildFile; productRef = " + product + "; };\n";
    std::string files = "\t\t\t\t" + buildFile + ",\n";
    for (int f = t; f < fillers; f += targetCount) {
      const std::string ref = objectID('F', f) + " /* File" + std::to_string(f) + ".swift */";
      sections["PBXFileReference"][ref] = "\t\t" + ref +
                                      " = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; path = File" +
                                      std::to_string(f) + ".swift; sourceTree = \"<group>\"; };\n";
      const std::string use = objectID('U', f) + " /* File" + std::to_string(f) + ".swift in Frameworks */";
      sections["PBXBuildFile"][use] = "\t\t" + use + " = {isa = PBXBuildFile; fileRef = " + ref + "; };\n";
      files += "\t\t\t\t" + use + ",\n";
    }
    sections["PBXFrameworksBuildPhase"][objectID('P', t)] = "\t\t" + objectID('P', t) +
                                           " = {\n\t\t\tisa = PBXFrameworksBuildPhase;\n\t\t\tfiles = (\n" + files +
                                           "\t\t\t);\n\t\t};\n";
    std::string configurationIDs;
    int c = 0;
    for (const char* configuration : configurationNames) {
      const std::string id = objectID('C', t * 4 + c++);
      configurationIDs += "\t\t\t\t" + id + ",\n";
      std::string settings = "\t\t\t\tPRODUCT_NAME = \"$(TARGET_NAME)\";\n\t\t\t\tSDKROOT = iphoneos;\n";
      if (std::string_view(configuration) == "Debug") {
        const std::string usage = PBXProjectFile::quoted(options.localNetworkText);
        settings = "\t\t\t\tINFOPLIST_KEY_NSLocalNetworkUsageDescription = " + usage + ";\n\t\t\t\tOTHER_LDFLAGS = " +
                   linkerFlags + ";\n" + settings;
        record.settings.push_back({name, configuration, "INFOPLIST_KEY_NSLocalNetworkUsageDescription", std::nullopt, usage});
        record.settings.push_back({name, configuration, "OTHER_LDFLAGS", std::nullopt, linkerFlags});
      } else {
        settings = "\t\t\t\tEXCLUDED_SOURCE_FILE_NAMES = " + exclusions + ";\n" + settings;
        record.settings.push_back({name, configuration, "EXCLUDED_SOURCE_FILE_NAMES", std::nullopt, exclusions});
      }
      sections["XCBuildConfiguration"][id] = "\t\t" + id + " = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tbuildSettings = {\n" +
                                          settings + "\t\t\t};\n\t\t\tname = " + configuration + ";\n\t\t};\n";
    }
    sections["XCConfigurationList"][objectID('L', t)] = "\t\t" + objectID('L', t) +
                                       " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n" +
                                       configurationIDs + "\t\t\t);\n\t\t};\n";
    sections["PBXNativeTarget"][objectID('T', t)] = "\t\t" + objectID('T', t) + " = {\n\t\t\tisa = PBXNativeTarget;\n\t\t\tbuildConfigurationList = " +
                                   objectID('L', t) + ";\n\t\t\tbuildPhases = (\n\t\t\t\t" + objectID('P', t) +
                                   ",\n\t\t\t);\n\t\t\tname = " + name + ";\n\t\t\tpackageProductDependencies = (\n\t\t\t\t" +
                                   product + ",\n\t\t\t);\n\t\t\tproductType = \"com.apple.product-type.application\";\n\t\t};\n";
    targetIDs += "\t\t\t\t" + objectID('T', t) + ",\n";
  }
  sections["PBXProject"]["ROOT"] = "\t\tROOT = {\n\t\t\tisa = PBXProject;\n\t\t\tpackageReferences = (\n\t\t\t\t" + reference +
                           ",\n\t\t\t);\n\t\t\ttargets = (\n" + targetIDs + "\t\t\t);\n\t\t};\n";
  std::string objects;
  for (const auto& [isa, byID] : sections) {
    objects += "\n/* Begin " + isa + " section */\n";
    for (const auto& [id, text] : byID) objects += text;
    objects += "/* End " + isa + " section */\n";
  }
  return {"// !$*UTF8*$!\n{\n\tobjects = {\n" + objects + "\t};\n\trootObject = ROOT;\n}\n", std::move(record)};
}

void BM_XcodeUninstallPlan(benchmark::State& state) {
  const Synthetic project = installedProject(static_cast<int>(state.range(0)));
  const bool withRecord = state.range(1) != 0;
  const std::optional<InstallRecord> record = withRecord ? std::optional(project.record) : std::nullopt;
  const XcodeInstaller installer(XcodeInstallOptions::standard());
  const auto readFile = [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
  // One untimed plan first: the first touch of a large project's fresh
  // memory costs the kernel more than the planning, and would hide it.
  std::size_t changed = installer.uninstallPlan("App.xcodeproj", project.text, readFile, record).changes.size();
  for (auto _ : state) {
    const InstallPlan plan = installer.uninstallPlan("App.xcodeproj", project.text, readFile, record);
    changed = plan.changes.empty() ? 0 : plan.changes.front().after->size();
    benchmark::DoNotOptimize(changed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * project.text.size()));
  state.counters["projectBytes"] = static_cast<double>(project.text.size());
  state.counters["removedBytes"] = static_cast<double>(project.text.size() - changed);
  state.SetLabel(withRecord ? "record" : "traces");
}
BENCHMARK(BM_XcodeUninstallPlan)
    ->ArgsProduct({{1'000, 10'000, 100'000}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::XcodeRemovalBenchmark
