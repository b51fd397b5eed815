// The Xcode project file reader and editor on generated project files of 1, 5
// and 20 MB, written as Xcode writes them: tab-indented, ids with their
// comments, object sections; 20 native targets with Debug and Release
// configurations of 24 settings each, and as many source files as the size
// asks (one build file, one file reference, one group entry and one build
// phase entry each, a group per 100 files). Texts are built once per size.
//
// Parse/MB/ascendingIDs: constructing a PBXProjectFile from a copy of the
// text (the copy, and freeing the previous file, lie outside the timed part);
// ids ascend within each section as Xcode writes them, and once for 20 MB
// they come in no order. "peakRatio" is the rise of the process's
// peak resident memory during one parse (text copy included; see
// PeakMemory.hpp) divided by the file's size.
// Targets, BuildSetting, SectionEnds: the lookups on the parsed 20 MB file;
// BuildSetting asks each target's Debug and Release for a setting the target
// has and one only the project has (80 lookups an iteration).
// Apply/MB: TextEdits.apply of 100 edits (an entry added at its sorted place
// in 100 objects spread over the file) to the 1, 5 and 20 MB texts; the
// fitted complexity tells whether it grows linearly with the text.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "PeakMemory.hpp"

namespace Kestrel::PBXProjectFileBenchmark {
namespace {

constexpr int targetCount = 20;

// Whether ids ascend within each section, as Xcode writes them, or come in
// no order, as after tools that append objects of their own.
bool ascendingIDs = true;

// A 24-digit id, unique for each (kind, n).
std::string idOf(unsigned kind, std::uint64_t n) {
  char text[32];
  const auto mixed = static_cast<std::uint32_t>((n + 1) * 0x9E3779B1U);
  const auto number = static_cast<unsigned long long>(n);
  if (ascendingIDs) {
    std::snprintf(text, sizeof text, "%04X%012llX%08X", 0x5E00U + kind, number, mixed);
  } else {
    std::snprintf(text, sizeof text, "%04X%08X%012llX", 0x5E00U + kind, mixed, number);
  }
  return text;
}

std::string settingsText(int target, bool debug) {
  const std::string module = std::to_string(target);
  const auto list = [](const char* a, const char* b) {
    return std::string("(\n\t\t\t\t\t\"") + a + "\",\n\t\t\t\t\t\"" + b + "\",\n\t\t\t\t)";
  };
  const std::string lines[] = {
      "ASSETCATALOG_COMPILER_APPICON_NAME = AppIcon",
      "CODE_SIGN_STYLE = Automatic",
      "CURRENT_PROJECT_VERSION = 1",
      debug ? "DEBUG_INFORMATION_FORMAT = dwarf" : "DEBUG_INFORMATION_FORMAT = \"dwarf-with-dsym\"",
      "ENABLE_PREVIEWS = YES",
      "GCC_PREPROCESSOR_DEFINITIONS = " + list("DEBUG=1", "$(inherited)"),
      "GENERATE_INFOPLIST_FILE = YES",
      "INFOPLIST_FILE = \"Module" + module + "/Info.plist\"",
      "INFOPLIST_KEY_UILaunchScreen_Generation = YES",
      "INFOPLIST_KEY_UISupportedInterfaceOrientations = \"UIInterfaceOrientationPortrait "
      "UIInterfaceOrientationLandscapeLeft\"",
      "IPHONEOS_DEPLOYMENT_TARGET = 17.0",
      "LD_RUNPATH_SEARCH_PATHS = " + list("$(inherited)", "@executable_path/Frameworks"),
      "MARKETING_VERSION = 1.0",
      "OTHER_LDFLAGS = " + list("$(inherited)", "-ObjC"),
      "OTHER_SWIFT_FLAGS = \"$(inherited) -D MODULE" + module + "\"",
      "PRODUCT_BUNDLE_IDENTIFIER = \"com.example.module" + module + "\"",
      "PRODUCT_NAME = \"$(TARGET_NAME)\"",
      "SDKROOT = iphoneos",
      "SWIFT_ACTIVE_COMPILATION_CONDITIONS = \"DEBUG $(inherited)\"",
      "SWIFT_EMIT_LOC_STRINGS = YES",
      debug ? "SWIFT_OPTIMIZATION_LEVEL = \"-Onone\"" : "SWIFT_OPTIMIZATION_LEVEL = \"-O\"",
      "SWIFT_VERSION = 5.0",
      "TARGETED_DEVICE_FAMILY = \"1,2\"",
      "VALIDATE_PRODUCT = YES",
  };
  std::string s = "\t\t\tbuildSettings = {\n";
  for (const std::string& line : lines) s += "\t\t\t\t" + line + ";\n";
  return s + "\t\t\t};\n";
}

// kinds of id
enum : unsigned { buildFile, fileRef, group, target, phase, configuration, list, project, mainGroup };

std::string projectText(std::size_t files) {
  const std::size_t perTarget = (files + targetCount - 1) / targetCount;
  const auto fileName = [](std::size_t i) { return "Source" + std::to_string(i) + ".swift"; };
  std::string t = "// !$*UTF8*$!\n{\n\tarchiveVersion = 1;\n\tclasses = {\n\t};\n\tobjectVersion = 56;\n\tobjects = {\n\n";
  t += "/* Begin PBXBuildFile section */\n";
  for (std::size_t i = 0; i < files; ++i) {
    t += "\t\t" + idOf(buildFile, i) + " /* " + fileName(i) + " in Sources */ = {isa = PBXBuildFile; fileRef = " +
         idOf(fileRef, i) + " /* " + fileName(i) + " */; };\n";
  }
  t += "/* End PBXBuildFile section */\n\n/* Begin PBXFileReference section */\n";
  for (std::size_t i = 0; i < files; ++i) {
    t += "\t\t" + idOf(fileRef, i) + " /* " + fileName(i) +
         " */ = {isa = PBXFileReference; lastKnownFileType = sourcecode.swift; path = " + fileName(i) +
         "; sourceTree = \"<group>\"; };\n";
  }
  t += "/* End PBXFileReference section */\n\n/* Begin PBXGroup section */\n";
  const std::size_t groups = (files + 99) / 100;
  t += "\t\t" + idOf(mainGroup, 0) + " = {\n\t\t\tisa = PBXGroup;\n\t\t\tchildren = (\n";
  for (std::size_t g = 0; g < groups; ++g) t += "\t\t\t\t" + idOf(group, g) + " /* Folder" + std::to_string(g) + " */,\n";
  t += "\t\t\t);\n\t\t\tsourceTree = \"<group>\";\n\t\t};\n";
  for (std::size_t g = 0; g < groups; ++g) {
    t += "\t\t" + idOf(group, g) + " /* Folder" + std::to_string(g) + " */ = {\n\t\t\tisa = PBXGroup;\n\t\t\tchildren = (\n";
    for (std::size_t i = g * 100; i < std::min(files, g * 100 + 100); ++i) {
      t += "\t\t\t\t" + idOf(fileRef, i) + " /* " + fileName(i) + " */,\n";
    }
    t += "\t\t\t);\n\t\t\tpath = Folder" + std::to_string(g) + ";\n\t\t\tsourceTree = \"<group>\";\n\t\t};\n";
  }
  t += "/* End PBXGroup section */\n\n/* Begin PBXNativeTarget section */\n";
  for (int n = 0; n < targetCount; ++n) {
    const std::string name = "Module" + std::to_string(n);
    t += "\t\t" + idOf(target, n) + " /* " + name + " */ = {\n\t\t\tisa = PBXNativeTarget;\n\t\t\tbuildConfigurationList = " +
         idOf(list, n) + " /* Build configuration list for PBXNativeTarget \"" + name + "\" */;\n\t\t\tbuildPhases = (\n\t\t\t\t" +
         idOf(phase, n) + " /* Sources */,\n\t\t\t);\n\t\t\tbuildRules = (\n\t\t\t);\n\t\t\tdependencies = (\n\t\t\t);\n\t\t\tname = " +
         name + ";\n\t\t\tproductName = " + name +
         ";\n\t\t\tproductType = \"com.apple.product-type.application\";\n\t\t};\n";
  }
  t += "/* End PBXNativeTarget section */\n\n/* Begin PBXProject section */\n";
  t += "\t\t" + idOf(project, 0) + " /* Project object */ = {\n\t\t\tisa = PBXProject;\n\t\t\tbuildConfigurationList = " +
       idOf(list, targetCount) + " /* Build configuration list for PBXProject \"Big\" */;\n\t\t\tmainGroup = " +
       idOf(mainGroup, 0) + ";\n\t\t\ttargets = (\n";
  for (int n = 0; n < targetCount; ++n) t += "\t\t\t\t" + idOf(target, n) + " /* Module" + std::to_string(n) + " */,\n";
  t += "\t\t\t);\n\t\t};\n/* End PBXProject section */\n\n/* Begin PBXSourcesBuildPhase section */\n";
  for (int n = 0; n < targetCount; ++n) {
    t += "\t\t" + idOf(phase, n) + " /* Sources */ = {\n\t\t\tisa = PBXSourcesBuildPhase;\n\t\t\tbuildActionMask = 2147483647;\n\t\t\tfiles = (\n";
    for (std::size_t i = n * perTarget; i < std::min(files, (n + 1) * perTarget); ++i) {
      t += "\t\t\t\t" + idOf(buildFile, i) + " /* " + fileName(i) + " in Sources */,\n";
    }
    t += "\t\t\t);\n\t\t\trunOnlyForDeploymentPostprocessing = 0;\n\t\t};\n";
  }
  t += "/* End PBXSourcesBuildPhase section */\n\n/* Begin XCBuildConfiguration section */\n";
  for (int n = 0; n < targetCount; ++n) {
    for (int c = 0; c < 2; ++c) {
      t += "\t\t" + idOf(configuration, 2 * n + c) + (c ? " /* Release */" : " /* Debug */") +
           " = {\n\t\t\tisa = XCBuildConfiguration;\n" + settingsText(n, c == 0) + "\t\t\tname = " +
           (c ? "Release" : "Debug") + ";\n\t\t};\n";
    }
  }
  for (int c = 0; c < 2; ++c) {
    t += "\t\t" + idOf(configuration, 2 * targetCount + c) +
         " = {\n\t\t\tisa = XCBuildConfiguration;\n\t\t\tbuildSettings = {\n\t\t\t\tALWAYS_SEARCH_USER_PATHS = NO;\n"
         "\t\t\t\tCLANG_ENABLE_MODULES = YES;\n\t\t\t};\n\t\t\tname = " +
         (c ? "Release" : "Debug") + ";\n\t\t};\n";
  }
  t += "/* End XCBuildConfiguration section */\n\n/* Begin XCConfigurationList section */\n";
  for (int n = 0; n <= targetCount; ++n) {
    t += "\t\t" + idOf(list, n) + " = {\n\t\t\tisa = XCConfigurationList;\n\t\t\tbuildConfigurations = (\n\t\t\t\t" +
         idOf(configuration, 2 * n) + " /* Debug */,\n\t\t\t\t" + idOf(configuration, 2 * n + 1) +
         " /* Release */,\n\t\t\t);\n\t\t\tdefaultConfigurationIsVisible = 0;\n\t\t\tdefaultConfigurationName = Release;\n\t\t};\n";
  }
  t += "/* End XCConfigurationList section */\n\t};\n\trootObject = " + idOf(project, 0) + " /* Project object */;\n}\n";
  return t;
}

// The project text of about `megabytes` MB, built once.
const std::string& projectOfSize(std::int64_t megabytes, bool ascending = true) {
  static std::map<std::pair<std::int64_t, bool>, std::string> texts;
  auto found = texts.find({megabytes, ascending});
  if (found != texts.end()) return found->second;
  ascendingIDs = ascending;
  const auto small = static_cast<double>(projectText(2000).size());
  const double perFile = (static_cast<double>(projectText(4000).size()) - small) / 2000.0;
  const double fixed = small - 2000.0 * perFile;
  const auto files = static_cast<std::size_t>((static_cast<double>(megabytes << 20) - fixed) / perFile);
  return texts.emplace(std::pair(megabytes, ascending), projectText(files)).first->second;
}

const PBXProjectFile& parsedProject() {
  static const PBXProjectFile file(projectOfSize(20));
  return file;
}

void BM_PBXParse(benchmark::State& state) {
  const std::string& text = projectOfSize(state.range(0), state.range(1) != 0);
  const double peak = bench::peakRiseBytes([&] { benchmark::DoNotOptimize(PBXProjectFile(text).objectOrder().size()); });
  std::optional<PBXProjectFile> file;
  for (auto _ : state) {
    state.PauseTiming();
    file.reset();  // freeing the last file is no part of parsing
    std::string copy = text;
    state.ResumeTiming();
    file.emplace(std::move(copy));
    benchmark::DoNotOptimize(file->objectOrder().size());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["fileMB"] = static_cast<double>(text.size()) / (1 << 20);
  state.counters["peakRatio"] = peak / static_cast<double>(text.size());
}
BENCHMARK(BM_PBXParse)
    ->ArgNames({"MB", "ascendingIDs"})
    ->Args({1, 1})
    ->Args({5, 1})
    ->Args({20, 1})
    ->Args({20, 0})
    ->Unit(benchmark::kMillisecond);

void BM_PBXTargets(benchmark::State& state) {
  const PBXProjectFile& file = parsedProject();
  std::size_t count = 0;
  for (auto _ : state) {
    const auto targets = file.targets();
    count = targets.size();
    benchmark::DoNotOptimize(targets.data());
  }
  if (count != targetCount) state.SkipWithError("the generated project lost targets");
}
BENCHMARK(BM_PBXTargets)->Unit(benchmark::kMicrosecond);

void BM_PBXBuildSetting(benchmark::State& state) {
  const PBXProjectFile& file = parsedProject();
  const auto targets = file.targets();
  std::size_t found = 0;
  for (auto _ : state) {
    for (const auto& target : targets) {
      for (const char* configuration : {"Debug", "Release"}) {
        found += file.buildSetting("PRODUCT_BUNDLE_IDENTIFIER", target, configuration) != nullptr;
        found += file.buildSetting("CLANG_ENABLE_MODULES", target, configuration) != nullptr;
      }
    }
  }
  if (found != static_cast<std::size_t>(state.iterations()) * targets.size() * 4) {
    state.SkipWithError("a setting was not found");
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(targets.size()) * 4);
}
BENCHMARK(BM_PBXBuildSetting)->Unit(benchmark::kMicrosecond);

void BM_PBXSectionEnds(benchmark::State& state) {
  const PBXProjectFile& file = parsedProject();
  for (auto _ : state) {
    const auto sections = file.sectionEnds();
    benchmark::DoNotOptimize(sections.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.text().size()));
}
BENCHMARK(BM_PBXSectionEnds)->Unit(benchmark::kMillisecond);

void BM_TextEditsApply(benchmark::State& state) {
  const std::string& text = projectOfSize(state.range(0));
  const PBXProjectFile file(text);
  TextEdits edits;
  const auto& order = file.objectOrder();
  for (std::size_t k = 0; k < 100; ++k) {
    const PBXNode& object = *file.objects().at(order[k * (order.size() - 1) / 99]).value;
    file.addEntry(object, "quiboMarker", "\"added by the benchmark\"", edits);
  }
  for (auto _ : state) {
    const std::string edited = edits.apply(file.bytes());
    benchmark::DoNotOptimize(edited.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.SetComplexityN(static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_TextEditsApply)->Arg(1)->Arg(5)->Arg(20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
}  // namespace Kestrel::PBXProjectFileBenchmark
