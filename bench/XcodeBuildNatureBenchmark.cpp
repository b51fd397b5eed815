// Deciding which build configurations of an Xcode project are debug ones, as
// one install plan does: 20 app targets of 10 configurations each (200 in
// all, named Debug, Release, Staging, App Store and so on), each based on one
// of 20 .xcconfig files; each file includes the next, so every lookup reads
// through five levels of includes, with [config=…] conditions, inherited
// values and a plain key per file. Files come from memory. Each iteration
// builds one resolver and asks `isDebug` of every configuration, so it pays
// for reading and parsing every file once. "reads" counts the file reads of
// one iteration.

#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"

namespace Kestrel::XcodeBuildNatureBenchmark {
namespace {

constexpr int fileCount = 20;
constexpr int targetCount = 20;
const char* const configurationNames[] = {"Debug",   "Release", "Staging",  "QA",        "App Store",
                                          "Ad-Hoc",  "Beta",    "Profile",  "DebugMock", "Production"};

std::string fileName(int i) { return "Config" + std::to_string(i) + ".xcconfig"; }

std::map<std::string, std::string> xcconfigFiles() {
  std::map<std::string, std::string> files;
  for (int i = 0; i < fileCount; ++i) {
    std::string text = "// Layer " + std::to_string(i) + "\n";
    if (i + 1 < fileCount) text += "#include \"" + fileName(i + 1) + "\"\n";
    text += "SWIFT_ACTIVE_COMPILATION_CONDITIONS = $(inherited) LAYER_" + std::to_string(i) + "\n";
    text += "SWIFT_ACTIVE_COMPILATION_CONDITIONS[config=Staging] = $(inherited) DEBUG\n";
    text += "GCC_PREPROCESSOR_DEFINITIONS[config=Beta*] = DEBUG=1 $(inherited)\n";
    text += "SWIFT_OPTIMIZATION_LEVEL[config=Debug*] = -Onone\n";
    text += "SWIFT_OPTIMIZATION_LEVEL[config=*] = -O // everything else\n";
    text += "OTHER_LDFLAGS = -ObjC -framework Layer" + std::to_string(i) + "\n";
    text += "PRODUCT_BUNDLE_IDENTIFIER[sdk=iphonesimulator*] = com.example.sim\n";
    files["Config/" + fileName(i)] = text;
  }
  return files;
}

std::string projectText() {
  std::string objects;
  std::string fileRefs;
  for (int i = 0; i < fileCount; ++i) {
    fileRefs += "F" + std::to_string(i) + ", ";
    objects += "\t\tF" + std::to_string(i) + " = {isa = PBXFileReference; path = " + fileName(i) +
               "; sourceTree = \"<group>\"; };\n";
  }
  objects += "\t\tMG = {isa = PBXGroup; children = (CG); sourceTree = \"<group>\"; };\n";
  objects += "\t\tCG = {isa = PBXGroup; children = (" + fileRefs + "); path = Config; sourceTree = \"<group>\"; };\n";
  std::string targetIDs;
  for (int t = 0; t < targetCount; ++t) {
    const std::string target = "T" + std::to_string(t);
    std::string configurationIDs;
    int c = 0;
    for (const char* name : configurationNames) {
      const std::string id = target + "C" + std::to_string(c);
      configurationIDs += id + ", ";
      objects += "\t\t" + id + " = {isa = XCBuildConfiguration; baseConfigurationReference = F" +
                 std::to_string((t + c) % fileCount) + "; buildSettings = {SWIFT_OPTIMIZATION_LEVEL = \"$(inherited)\";" +
                 "}; name = \"" + name + "\"; };\n";
      ++c;
    }
    objects += "\t\t" + target + "L = {isa = XCConfigurationList; buildConfigurations = (" + configurationIDs + "); };\n";
    objects += "\t\t" + target + " = {isa = PBXNativeTarget; buildConfigurationList = " + target + "L; name = App" +
               std::to_string(t) + "; productType = \"com.apple.product-type.application\"; };\n";
    targetIDs += target + ", ";
  }
  objects += "\t\tPD = {isa = XCBuildConfiguration; buildSettings = {GCC_OPTIMIZATION_LEVEL = 0;}; name = Debug; };\n";
  objects += "\t\tPL = {isa = XCConfigurationList; buildConfigurations = (PD); };\n";
  objects += "\t\tROOT = {isa = PBXProject; buildConfigurationList = PL; mainGroup = MG; targets = (" + targetIDs + "); };\n";
  return "{\n\tobjects = {\n" + objects + "\t};\n\trootObject = ROOT;\n}\n";
}

void BM_XcodeBuildNatureIsDebug(benchmark::State& state) {
  const std::map<std::string, std::string> files = xcconfigFiles();
  const PBXProjectFile file(projectText());
  const std::vector<PBXProjectFile::Target> targets = file.targets();
  int reads = 0;
  int debug = 0;
  for (auto _ : state) {
    reads = 0;
    debug = 0;
    XcodeBuildNature::Resolver resolver(file, ".", [&](const std::string& path) -> std::optional<std::string> {
      ++reads;
      const auto found = files.find(path);
      if (found == files.end()) return std::nullopt;
      return found->second;
    });
    for (const PBXProjectFile::Target& target : targets) {
      for (const PBXProjectFile::Configuration& configuration : target.configurations) {
        debug += XcodeBuildNature::isDebug(configuration.name, target, resolver) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(debug);
  }
  state.counters["reads"] = reads;
  state.counters["debugConfigurations"] = debug;
}
BENCHMARK(BM_XcodeBuildNatureIsDebug)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::XcodeBuildNatureBenchmark
