/*
 * Reads Linux process information from an open procfs-like folder. processIDs lists the numeric
 * folder names, and read fetches one file relative to the folder's descriptor. entry, arguments
 * and executable then parse stat, cmdline and the exe link. Parsing lives in free functions that
 * take plain text. Each lookup gives none when its file cannot be read or lacks the expected
 * shape, and entries leaves such processes out.
 */
#include "KestrelCore/Process/ProcListing.hpp"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ProcListing {
namespace {

template <class Integer>
std::optional<Integer> procNumber(std::string_view text) {
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be the number: leftover characters, an out-of-range value or an empty
  // string give none. from_chars accepts no leading spaces or plus sign.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The next field after `at`, separated by single spaces as the kernel
// writes them.
std::string_view nextStatField(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  // Leading spaces are skipped, then the field runs to the next space or newline. At the end of
  // the text it returns an empty view, which procNumber refuses.
  const std::size_t start = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\n') ++at;
  return text.substr(start, at - start);
}

// A folder name that is a process id: digits only, positive, 32 bits.
std::optional<std::int32_t> processFolderID(std::string_view name) {
  // Requiring a first digit from 1 to 9 rules out names like "0", "007" and "self" before any
  // parsing.
  if (name.empty() || name.front() < '1' || name.front() > '9') return std::nullopt;
  return procNumber<std::int32_t>(name);
}

}  // namespace

std::optional<Entry> parseStat(std::string_view line) {
  // The name may hold spaces and ')', so it runs from the first " (" to the last ')'. For "42 (a)
  // b) S 1 42 42 0", that gives pid 42, command "a) b", state 'S', ppid 1 and terminal 0. A ')'
  // found before the name's start fails the close < open + 2 test.
  const std::size_t open = line.find(" (");
  const std::size_t close = line.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open + 2) return std::nullopt;
  Entry entry;
  const auto pid = procNumber<std::int32_t>(line.substr(0, open));
  if (!pid) return std::nullopt;
  entry.pid = *pid;
  entry.command = UnicodeText::scrubbedUTF8(line.substr(open + 2, close - open - 2));
  std::size_t at = close + 1;
  const std::string_view state = nextStatField(line, at);
  // The state must be exactly one character.
  if (state.size() != 1) return std::nullopt;
  entry.state = state.front();
  const auto ppid = procNumber<std::int32_t>(nextStatField(line, at));
  // Process group and session are read only to move past them, so the next field is the
  // controlling terminal.
  nextStatField(line, at);  // process group
  nextStatField(line, at);  // session
  const auto terminal = procNumber<std::int64_t>(nextStatField(line, at));
  if (!ppid || !terminal) return std::nullopt;
  entry.ppid = *ppid;
  entry.terminal = *terminal;
  return entry;
}

// Each NUL ends an argument, and the loop stops once start passes the end, so a trailing NUL adds
// nothing. Two NULs in a row, however, give an empty argument: "ls\0\0-l\0" gives "ls", "" and
// "-l".
std::vector<std::string> splitArguments(std::string_view bytes) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    arguments.push_back(UnicodeText::scrubbedUTF8(bytes.substr(start, end - start)));
    start = end + 1;
  }
  return arguments;
}

std::optional<Table> Table::open(const std::filesystem::path& root) {
  try {
    // Only FileError is turned into none; any other exception passes through.
    return Table(Files::Folder::open(root));
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::vector<std::int32_t> Table::processIDs() const {
  std::vector<std::int32_t> ids;
  for (const std::string& name : root_.names()) {
    if (const auto pid = processFolderID(name)) ids.push_back(*pid);
  }
  // Sorted because a folder's names come in no set order.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// Relative to the open folder, and not through Files::Folder's checked
// opens: one open, one status and the reads per file, which is what a table
// of a thousand processes costs.
std::string Table::processPath(std::int32_t pid, std::string_view name) const {
  std::string path = std::to_string(pid);
  path += '/';
  path += name;
  return path;
}

std::optional<std::string> Table::read(std::int32_t pid, std::string_view name, std::size_t maxBytes) const {
  // Non-positive ids are refused before a path such as "0/stat" is built.
  if (pid <= 0) return std::nullopt;
  return Files::readRegularAt(root_.descriptor(), processPath(pid, name).c_str(), maxBytes, false);
}

std::optional<Entry> Table::entry(std::int32_t pid) const {
  const std::optional<std::string> stat = read(pid, "stat", maxStatBytes);
  if (!stat) return std::nullopt;
  std::optional<Entry> entry = parseStat(*stat);
  if (!entry || entry->pid != pid) return std::nullopt;  // not the folder's own process
  return entry;
}

std::vector<Entry> Table::entries() const {
  std::vector<Entry> entries;
  for (const std::int32_t pid : processIDs()) {
    // A process that ended between listing and reading has no readable stat and is left out.
    if (std::optional<Entry> found = entry(pid)) entries.push_back(std::move(*found));
  }
  return entries;
}

std::optional<std::vector<std::string>> Table::arguments(std::int32_t pid) const {
  const std::optional<std::string> cmdline = read(pid, "cmdline", maxArgumentBytes);
  if (!cmdline) return std::nullopt;
  return splitArguments(*cmdline);
}

std::optional<std::string> Table::executable(std::int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  // A path the link cannot hold whole is refused rather than cut.
  char target[PATH_MAX];
  // readlinkat writes no terminating NUL, so the returned length alone bounds the text, and a
  // length equal to the buffer may be cut.
  const ssize_t length = ::readlinkat(root_.descriptor(), processPath(pid, "exe").c_str(), target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
  return UnicodeText::scrubbedUTF8(std::string_view(target, static_cast<std::size_t>(length)));
}

}  // namespace Kestrel::ProcListing
