#include "KestrelCore/Process/ProcListing.hpp"

#include <algorithm>
#include <charconv>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ProcListing {
namespace {

template <class Integer>
std::optional<Integer> procNumber(std::string_view text) {
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// The next field after `at`, separated by single spaces as the kernel
// writes them.
std::string_view nextStatField(std::string_view text, std::size_t& at) {
  while (at < text.size() && text[at] == ' ') ++at;
  const std::size_t start = at;
  while (at < text.size() && text[at] != ' ' && text[at] != '\n') ++at;
  return text.substr(start, at - start);
}

// A folder name that is a process id: digits only, positive, 32 bits.
std::optional<std::int32_t> processFolderID(std::string_view name) {
  if (name.empty() || name.front() < '1' || name.front() > '9') return std::nullopt;
  return procNumber<std::int32_t>(name);
}

}  // namespace

std::optional<Entry> parseStat(std::string_view line) {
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
  if (state.size() != 1) return std::nullopt;
  entry.state = state.front();
  const auto ppid = procNumber<std::int32_t>(nextStatField(line, at));
  nextStatField(line, at);  // process group
  nextStatField(line, at);  // session
  const auto terminal = procNumber<std::int64_t>(nextStatField(line, at));
  if (!ppid || !terminal) return std::nullopt;
  entry.ppid = *ppid;
  entry.terminal = *terminal;
  return entry;
}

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
    return Table(Files::Folder::open(root));
  } catch (const FileError&) {
    return std::nullopt;
  }
}

std::vector<Entry> Table::entries() const {
  std::vector<std::pair<std::int32_t, std::string>> folders;
  for (std::string& name : root_.names()) {
    if (const auto pid = processFolderID(name)) folders.emplace_back(*pid, std::move(name));
  }
  std::sort(folders.begin(), folders.end());
  std::vector<Entry> entries;
  entries.reserve(folders.size());
  for (const auto& [pid, name] : folders) {
    try {
      std::optional<Entry> entry = parseStat(root_.folder(name).read("stat", maxStatBytes));
      if (entry && entry->pid == pid) entries.push_back(std::move(*entry));
    } catch (const FileError&) {
      // Ended since the listing, or not ours to read.
    }
  }
  return entries;
}

std::optional<std::vector<std::string>> Table::arguments(std::int32_t pid) const {
  if (pid <= 0) return std::nullopt;
  try {
    return splitArguments(root_.folder(std::to_string(pid)).read("cmdline", maxArgumentBytes));
  } catch (const FileError&) {
    return std::nullopt;
  }
}

}  // namespace Kestrel::ProcListing
