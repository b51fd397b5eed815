// Detecting the projects of a generated tree on disk, read warm from the page
// cache through the local file system: a yarn-workspaces root with a
// node_modules of 100,000 entries, a folder of 10,000 files at depth 1, a
// library tree of 20,439 folders (27 per level, three levels) and 50 Expo
// apps. The tree is written once to a temporary folder.
//
// A counting wrapper counts the calls detection makes per run: "list" stays
// at one per folder classified (the maxDirectories argument), "isDirectory"
// at one per entry of the folders classified (the 10,000 files and the
// 20,412 entries of the library's second level; node_modules adds nothing
// beyond its name, as it is never listed), "read" at one per package.json.
// BM_DetectBounded is the host's setting, maxDirectories 5,000 and maxDepth
// 6. The time goes mostly to those file-system calls.
//
// BM_CraftedBuildScript judges a build script of 1.2 MB of "alias(" with no
// ")", which makes the plugin pattern backtrack without end: the search runs
// out of its time limit and counts as no match.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/ProjectDetection/ProjectDetector.hpp"

namespace Kestrel::ProjectDetectionBenchmark {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& text = "") {
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::string numbered(const char* prefix, int n, int width) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%0*d", prefix, width, n);
  return name;
}

class GeneratedTree {
 public:
  GeneratedTree() : root_(fs::temp_directory_path() / ("kestrel-detect-bench-" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
    writeFile(root_ / "package.json", R"({"name": "acme", "private": true, "workspaces": ["apps/*"]})");
    writeFile(root_ / "yarn.lock");
    fs::create_directories(root_ / "node_modules");
    for (int i = 0; i < 100000; ++i) writeFile(root_ / "node_modules" / numbered("pkg", i, 6));
    fs::create_directories(root_ / "assets");
    for (int i = 0; i < 10000; ++i) writeFile(root_ / "assets" / numbered("image", i, 5));
    for (int a = 0; a < 27; ++a) {
      for (int b = 0; b < 27; ++b) {
        const fs::path level2 = root_ / "lib" / numbered("a", a, 2) / numbered("b", b, 2);
        for (int c = 0; c < 27; ++c) fs::create_directories(level2 / numbered("c", c, 2));
        writeFile(level2 / "Module.swift", "struct Module {}\n");
      }
    }
    for (int i = 0; i < 50; ++i) {
      const fs::path app = root_ / "apps" / numbered("app", i, 2);
      fs::create_directories(app);
      writeFile(app / "package.json", R"({"name": "app)" + std::to_string(i) +
                                          R"(", "dependencies": {"expo": "~52.0.0", "react-native": "0.76.5"}})");
      writeFile(app / "app.json", R"({"expo": {"name": "App"}})");
    }
  }
  ~GeneratedTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string root() const { return root_.string(); }

 private:
  fs::path root_;
};

const GeneratedTree& tree() {
  static const GeneratedTree generated;
  return generated;
}

class CountingFileSystem final : public InstallerFileSystem {
 public:
  std::optional<std::string> read(const std::string& path) const override {
    ++reads;
    return disk_.read(path);
  }
  std::optional<std::vector<std::string>> list(const std::string& path) const override {
    ++lists;
    return disk_.list(path);
  }
  bool isDirectory(const std::string& path) const override {
    ++directoryTests;
    return disk_.isDirectory(path);
  }
  void write(const std::string& path, const std::string& text) override { disk_.write(path, text); }
  void remove(const std::string& path) override { disk_.remove(path); }

  mutable std::int64_t reads = 0, lists = 0, directoryTests = 0;

 private:
  LocalFileSystem disk_;
};

void run(benchmark::State& state, const ProjectDetector& detector, double folders) {
  const std::string root = tree().root();
  CountingFileSystem counting;
  std::size_t projects = 0;
  for (auto _ : state) {
    counting.reads = counting.lists = counting.directoryTests = 0;
    const ProjectDetection detection = detector.detect(root, counting);
    projects = detection.projects.size();
    benchmark::DoNotOptimize(detection);
  }
  state.counters["projects"] = static_cast<double>(projects);
  state.counters["list"] = static_cast<double>(counting.lists);
  state.counters["isDirectory"] = static_cast<double>(counting.directoryTests);
  state.counters["read"] = static_cast<double>(counting.reads);
  state.counters["list/folder"] = static_cast<double>(counting.lists) / folders;
  state.counters["isDirectory/folder"] = static_cast<double>(counting.directoryTests) / folders;
  state.counters["read/folder"] = static_cast<double>(counting.reads) / folders;
}

void BM_DetectBounded(benchmark::State& state) { run(state, ProjectDetector{6, 5000}, 5000); }
BENCHMARK(BM_DetectBounded)->Unit(benchmark::kMillisecond);

// The whole tree within maxDirectories folders.
void BM_DetectByFolders(benchmark::State& state) {
  run(state, ProjectDetector{8, state.range(0)}, static_cast<double>(state.range(0)));
}
BENCHMARK(BM_DetectByFolders)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond);

void BM_CraftedBuildScript(benchmark::State& state) {
  std::string script;
  for (int i = 0; i < 200000; ++i) script += "alias(";
  for (auto _ : state) benchmark::DoNotOptimize(ProjectDetector::androidAppModule(script));
}
BENCHMARK(BM_CraftedBuildScript)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace Kestrel::ProjectDetectionBenchmark
