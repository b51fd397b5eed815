// The installer dispatcher's `plan` and `status` on two apps held in a
// MemoryFileSystem, each with an iOS project of about 20 MB (the synthetic
// project of SyntheticXcodeProject.hpp at 132,000 objects):
//
// ReactNative: a bare React Native app whose ios/App.xcodeproj is that
// project, with one Debug configuration setting OTHER_LDFLAGS without
// $(inherited), so that a plan holds the JavaScript changes, the CocoaPods
// linker-flag fix and the react-native.config.js entry (Debug and Staging
// are debug configurations).
// Xcode: a SwiftUI app in ios/ written by XcodeGen, so that a plan adds the
// helper to the 50 app targets and the two generated-project notes, whose
// project.yml note names the debug configurations.
//
// Plan plans the fresh app. Status judges it in two states: "partial" (the
// install made, less the project file's change for React Native and for all
// but one target for Xcode), which costs the status by kind and then a whole
// probe plan, and "installed" (every change made, the dependency added as
// the package manager would), which costs the status by kind alone. Each
// iteration is one call, as the host makes it; the first call is made
// untimed to warm the allocator.
//
// "parses" is how many texts one call parsed as project files
// (PBXProjectFile::parseCount around the calls, divided by the calls); a
// step that edits the project file parses its result once more, as a check.
// "projectMB" is the size of the iOS project file.
//
// A parse of 20 MB takes about 100 ms and seven times the text in memory
// (see PBXProjectFileBenchmark), so a call's time also depends on whether
// the allocator hands back memory that is mapped already: repetitions of
// one call differ by up to a factor of two. Compare runs by their fastest
// repetitions (--benchmark_repetitions).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>

#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Dispatch/ExactModeInstaller.hpp"
#include "SyntheticXcodeProject.hpp"

namespace Kestrel::ExactModeInstallerBenchmark {
namespace {

using Files = MemoryFileSystem::Files;
using Kind = DetectedProject::Kind;

constexpr int projectObjects = 132000;

ExactModeInstaller dispatcher(XcodeInstallOptions xcode = XcodeInstallOptions::standard()) {
  ExactModeInstaller made(std::move(xcode), ReactNativeInstaller("quibo-react-native@1.0.0"), std::nullopt,
                          std::nullopt, "1.4.0");
  made.environment = FlutterPackageSource::noUserDefaults;
  return made;
}

const std::string& syntheticProject() {
  static const std::string text = SyntheticXcodeProject::projectText(projectObjects);
  return text;
}

struct App {
  DetectedProject project;
  Files files;
};

// An app with the synthetic project at ios/App.xcodeproj and its Info.plist
// files beside it.
App iosApp(Kind kind, std::string name, std::string directory, std::string pbxproj) {
  App app;
  app.project.kind = kind;
  app.project.name = std::move(name);
  app.project.directory = std::move(directory);
  app.project.xcodeProject = "ios/App.xcodeproj";
  app.project.hasIOSFolder = true;
  app.files = SyntheticXcodeProject::plistFiles("ios/");
  app.files["ios/App.xcodeproj/project.pbxproj"] = std::move(pbxproj);
  return app;
}

App reactNativeApp() {
  std::string pbxproj = syntheticProject();
  // The first configuration is App0's Debug: its own linker flags without
  // $(inherited) call for the CocoaPods fix.
  const std::string settings = "buildSettings = {\n";
  pbxproj.insert(pbxproj.find(settings, pbxproj.find("isa = XCBuildConfiguration;")) + settings.size(),
                 "\t\t\t\tOTHER_LDFLAGS = \"-ObjC\";\n");
  App app = iosApp(Kind::reactNative, "BareApp", ".", std::move(pbxproj));
  app.files["ios/Podfile"] = "platform :ios, '15.1'\n\ntarget 'App0' do\n  use_react_native!\nend\n";
  app.files["package.json"] =
      "{\n  \"name\": \"BareApp\",\n  \"version\": \"0.0.1\",\n  \"private\": true,\n  \"dependencies\": {\n"
      "    \"react\": \"18.3.1\",\n    \"react-native\": \"0.76.5\"\n  },\n  \"devDependencies\": {\n"
      "    \"typescript\": \"5.0.4\"\n  }\n}\n";
  app.files["package-lock.json"] = "{\n  \"name\": \"BareApp\",\n  \"lockfileVersion\": 3\n}\n";
  app.files["index.js"] =
      "import {AppRegistry} from 'react-native';\nimport App from './App';\n\n"
      "AppRegistry.registerComponent('BareApp', () => App);\n";
  app.files["App.tsx"] = "export default function App() {\n  return null;\n}\n";
  return app;
}

App xcodeGenApp() {
  App app = iosApp(Kind::swiftUI, "App", "ios", syntheticProject());
  app.project.generator = DetectedProject::Generator::xcodegen;
  app.files["ios/project.yml"] = "name: App\n";
  return app;
}

App appOf(Kind kind) { return kind == Kind::reactNative ? reactNativeApp() : xcodeGenApp(); }

void applyChanges(const InstallPlan& plan, Files& files, bool skipProjectFile) {
  for (const FileChange& change : plan.changes) {
    if (skipProjectFile && change.path.ends_with("project.pbxproj")) continue;
    if (change.after) {
      files[change.path] = *change.after;
    } else {
      files.erase(change.path);
    }
  }
}

// The app after an install: whole, or short of one piece so that its
// status is partial.
App installedApp(Kind kind, bool whole) {
  App app = appOf(kind);
  if (kind == Kind::reactNative) {
    MemoryFileSystem fs(app.files);
    applyChanges(dispatcher().plan(app.project, fs, "."), app.files, !whole);
    // What the package manager's command adds.
    std::string& package = app.files["package.json"];
    const std::string anchor = "\"devDependencies\": {\n";
    package.insert(package.find(anchor) + anchor.size(),
                   "    \"quibo-react-native\": \"" + ReactNativeInstaller::releaseURL("1.0.0") + "\",\n");
    return app;
  }
  XcodeInstallOptions options = XcodeInstallOptions::standard();
  if (!whole) options.targets = std::vector<std::string>{"App0"};
  MemoryFileSystem fs(app.files);
  applyChanges(dispatcher(options).plan(app.project, fs, "."), app.files, false);
  return app;
}

Kind kindOf(const benchmark::State& state) { return state.range(0) == 0 ? Kind::reactNative : Kind::swiftUI; }
const char* kindLabel(Kind kind) { return kind == Kind::reactNative ? "ReactNative" : "XcodeGen"; }

void reportProject(benchmark::State& state, const App& app, std::uint64_t parses, std::int64_t calls) {
  state.counters["parses"] = static_cast<double>(parses) / static_cast<double>(calls);
  state.counters["projectMB"] =
      static_cast<double>(app.files.at("ios/App.xcodeproj/project.pbxproj").size()) / (1024.0 * 1024.0);
}

void BM_ExactModePlan(benchmark::State& state) {
  const Kind kind = kindOf(state);
  const App app = appOf(kind);
  MemoryFileSystem fs(app.files);
  const ExactModeInstaller installer = dispatcher();
  std::size_t changes = installer.plan(app.project, fs, ".").changes.size();
  const std::uint64_t before = PBXProjectFile::parseCount();
  for (auto _ : state) {
    const InstallPlan plan = installer.plan(app.project, fs, ".");
    changes = plan.changes.size();
    benchmark::DoNotOptimize(plan);
  }
  reportProject(state, app, PBXProjectFile::parseCount() - before, state.iterations());
  state.counters["changes"] = static_cast<double>(changes);
  state.SetLabel(kindLabel(kind));
}

BENCHMARK(BM_ExactModePlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ExactModeStatus(benchmark::State& state) {
  const Kind kind = kindOf(state);
  const bool whole = state.range(1) != 0;
  const App app = installedApp(kind, whole);
  MemoryFileSystem fs(app.files);
  const ExactModeInstaller installer = dispatcher();
  const InstallStatus::State expected = whole ? InstallStatus::State::installed : InstallStatus::State::partial;
  if (installer.status(app.project, fs, ".").state != expected) {
    state.SkipWithError("the app is not in the state this benchmark measures");
    return;
  }
  const std::uint64_t before = PBXProjectFile::parseCount();
  for (auto _ : state) {
    const InstallStatus status = installer.status(app.project, fs, ".");
    benchmark::DoNotOptimize(status);
  }
  reportProject(state, app, PBXProjectFile::parseCount() - before, state.iterations());
  state.SetLabel(std::string(kindLabel(kind)) + (whole ? " installed" : " partial"));
}

BENCHMARK(BM_ExactModeStatus)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::ExactModeInstallerBenchmark
