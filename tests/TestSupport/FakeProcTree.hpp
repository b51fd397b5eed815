#pragma once
// A folder laid out like Linux's /proc, for the readers of the process
// table: one numeric folder per process with its `stat` and `cmdline`.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::TestSupport {

class FakeProcTree {
 public:
  explicit FakeProcTree(const std::filesystem::path& root) : root_(root) {}
  // No `cmdline` file when `cmdline` is none, as for a process that may not
  // be read.
  void add(std::string_view folder, std::string_view stat, std::optional<std::string_view> cmdline) const {
    const std::filesystem::path path = root_ / std::string(folder);
    std::filesystem::create_directories(path);
    std::ofstream(path / "stat", std::ios::binary) << stat;
    if (cmdline) std::ofstream(path / "cmdline", std::ios::binary) << *cmdline;
  }

 private:
  std::filesystem::path root_;
};

}  // namespace Kestrel::TestSupport
