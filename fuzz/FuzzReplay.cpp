// The replay program: runs one registered target over files and folders of
// inputs, each once. CTest runs every target over its corpus with it.
//   kestrel-fuzz-replay TARGET PATH...
//   kestrel-fuzz-replay --list

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzTarget.hpp"

namespace Kestrel::Fuzz {
namespace {

// A function-local static, so registrations running as static initializers in other files find the
// map built, whatever their order; on a duplicate name emplace keeps the first body.
std::map<std::string, Body>& registry() {
  static std::map<std::string, Body> targets;
  return targets;
}

// A folder gives every regular file beneath it, sorted by path so runs go in a repeatable order;
// any other path is passed through as given, and one that cannot be opened reads as empty input.
std::vector<std::filesystem::path> inputs(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(path)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
  } else {
    files.push_back(path);
  }
  return files;
}

}  // namespace

// Runs during static initialization for each target that KESTREL_FUZZ_TARGET defines in the normal
// build.
Registration::Registration(const char* name, Body body) { registry().emplace(name, body); }

}  // namespace Kestrel::Fuzz

int main(int argc, char** argv) {
  using namespace Kestrel::Fuzz;
  // Names print in the map's sorted order, one per line.
  if (argc == 2 && std::string(argv[1]) == "--list") {
    for (const auto& [name, body] : registry()) std::printf("%s\n", name.c_str());
    return 0;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TARGET PATH... | --list\n", argv[0]);
    return 2;
  }
  const auto found = registry().find(argv[1]);
  if (found == registry().end()) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  std::size_t count = 0;
  // Every argument after the target name is a file or folder, and each file's bytes are read
  // whole, in binary, and handed to the body once.
  for (int i = 2; i < argc; ++i) {
    for (const std::filesystem::path& file : inputs(argv[i])) {
      std::ifstream in(file, std::ios::binary);
      const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      found->second(data);
      ++count;
    }
  }
  // No inputs at all exits with 1, so an empty or missing corpus fails the test instead of
  // passing; usage errors exit with 2.
  if (count == 0) {
    std::fprintf(stderr, "no inputs for %s\n", argv[1]);
    return 1;
  }
  std::printf("%s: %zu inputs\n", argv[1], count);
  return 0;
}
