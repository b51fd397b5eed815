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
#include "SyntheticXcodeProject.hpp"

namespace Kestrel::XcodeInstallPlanBenchmark {
namespace {

using namespace SyntheticXcodeProject;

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
