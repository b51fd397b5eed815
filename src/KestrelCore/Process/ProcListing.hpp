#pragma once
// The process table as Linux shows it under /proc: one numeric folder per
// process, its state and parent in `stat`, its argument vector in `cmdline`.
// Every reader of the table goes through here, so each decides for itself
// which processes it wants (zombies included or not).
//
// procfs files report a size of 0 and are produced as they are read, so
// each is read in a loop up to a bound. A process that ends while it is read
// is left out rather than failing the listing. `environ` is never opened:
// another process's environment is none of our business.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel::ProcListing {

inline constexpr std::string_view systemRoot = "/proc";
// A `stat` line is a short name of at most 16 bytes and 50-odd numbers.
inline constexpr std::size_t maxStatBytes = 4096;
// Linux caps an argument vector well below this (a quarter of the stack
// limit); a larger file is not an argument vector.
inline constexpr std::size_t maxArgumentBytes = std::size_t{8} << 20;

struct Entry {
  std::int32_t pid = 0;
  char state = '?';  // R, S, D, T, t, Z, X, ...
  std::int32_t ppid = 0;
  std::int64_t terminal = 0;  // the controlling terminal's device number; 0 for none
  std::string command;        // the kernel's short name of the program

  bool isZombie() const noexcept { return state == 'Z' || state == 'X'; }
  bool operator==(const Entry&) const = default;
};

// One `stat` line. The short name sits between the first "(" and the last
// ")" because it may itself hold spaces and parentheses; the fields after
// it are read from there. None when the line does not have that shape.
std::optional<Entry> parseStat(std::string_view line);

// A `cmdline` file cut at its NUL bytes: the final NUL ends the last
// argument and does not start another; an empty file is an empty vector.
// Ill-formed UTF-8 reads as U+FFFD.
std::vector<std::string> splitArguments(std::string_view bytes);

// An open process folder (`systemRoot`, or a tree laid out like it).
class Table {
 public:
  // None when the folder cannot be opened.
  static std::optional<Table> open(const std::filesystem::path& root);

  // The ids of the process folders, ascending.
  std::vector<std::int32_t> processIDs() const;
  // None when the process is gone or its `stat` cannot be read.
  std::optional<Entry> entry(std::int32_t pid) const;
  // Every process whose `stat` reads, zombies included, in process id order.
  std::vector<Entry> entries() const;
  // None when the process is gone or its `cmdline` cannot be read.
  std::optional<std::vector<std::string>> arguments(std::int32_t pid) const;
  // Where the `exe` link points (a deleted program keeps its " (deleted)");
  // none when the process is gone, belongs to another user or is a kernel
  // thread. Ill-formed UTF-8 reads as U+FFFD.
  std::optional<std::string> executable(std::int32_t pid) const;

 private:
  explicit Table(Files::Folder root) : root_(std::move(root)) {}
  std::string processPath(std::int32_t pid, std::string_view name) const;
  std::optional<std::string> read(std::int32_t pid, std::string_view name, std::size_t maxBytes) const;

  Files::Folder root_;
};

}  // namespace Kestrel::ProcListing
