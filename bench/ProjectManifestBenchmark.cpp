// Capturing a project manifest on the disk.
//
// ProjectManifest/Capture20000: one ProjectManifest::capture through
// LocalFileSystem of a project of 20,000 candidate files in 200 folders
// (most a few hundred bytes to a few kilobytes, every 50th 64 KiB, and five
// of 4 MB, over the cap), written once to the temporary folder; warm, so
// the page cache holds it. "files" is how many were fingerprinted;
// "bytesRead" is what the process read per capture (rchar of
// /proc/self/io), against "smallBytes", the bytes of the files under the
// cap, and "largeBytes", the bytes of the five over it, which are refused
// by their size before any is read.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/ProjectManifest.hpp"

namespace Kestrel::ProjectManifestBenchmark {
namespace {

double bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  double value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return 0;
}

void Capture20000(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kestrel-manifest-bench-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  double smallBytes = 0;
  double largeBytes = 0;
  for (int file = 0; file < 20000; ++file) {
    const std::filesystem::path folder = root / ("module" + std::to_string(file / 100)) / "src";
    if (file % 100 == 0) std::filesystem::create_directories(folder);
    std::size_t size = 200 + static_cast<std::size_t>(file % 37) * 100;
    if (file % 50 == 0) size = 64 * 1024;
    if (file % 4000 == 1) size = 4000000;
    (size > ProjectManifest::maxFileBytes ? largeBytes : smallBytes) += static_cast<double>(size);
    std::ofstream(folder / ("File" + std::to_string(file) + (file % 2 ? ".ts" : ".json")), std::ios::binary)
        << std::string(size, static_cast<char>('a' + file % 26));
  }
  const LocalFileSystem disk;
  std::size_t files = ProjectManifest::capture(root.string(), disk).files.size();  // warms the page cache
  double bytesRead = 0;
  for (auto _ : state) {
    const double before = bytesReadSoFar();
    const ProjectManifest manifest = ProjectManifest::capture(root.string(), disk);
    bytesRead = bytesReadSoFar() - before;
    files = manifest.files.size();
    benchmark::DoNotOptimize(manifest);
  }
  state.counters["files"] = static_cast<double>(files);
  state.counters["bytesRead"] = bytesRead;
  state.counters["smallBytes"] = smallBytes;
  state.counters["largeBytes"] = largeBytes;
  std::filesystem::remove_all(root);
}
BENCHMARK(Capture20000)->Name("ProjectManifest/Capture20000")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace Kestrel::ProjectManifestBenchmark
