#include "KestrelCore/TicketStore/TicketIndexer.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// Equality has its own tolerance, so only coding comes from the field list.
KESTREL_DEFINE_RECORD_CODING(TicketIndexer::Stamp, KESTREL_FIELD(modified), KESTREL_FIELD(size))

namespace TicketIndexer {

bool Stamp::operator==(const Stamp& other) const {
  return size == other.size && std::fabs(modified - other.modified) < 0.0005;
}

std::optional<Stamp> stamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return stamp(info.st_mtim, static_cast<std::int64_t>(info.st_size));
}

Stamp stamp(const timespec& modified, std::int64_t size) {
  const double seconds1970 = static_cast<double>(modified.tv_sec) + static_cast<double>(modified.tv_nsec) / 1e9;
  return Stamp{seconds1970 - static_cast<double>(Date::secondsFrom1970To2001), size};
}

bool isTicketName(std::string_view name) {
  // "." and ".." are hidden names too.
  return !name.empty() && name != "latest" && !name.starts_with('.') && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::vector<std::string>> ticketNames(const std::filesystem::path& root) {
  DIR* folder = ::opendir(root.c_str());
  if (folder == nullptr) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(folder)) {
    const std::string_view name = item->d_name;
    if (!isTicketName(name)) continue;
    names.emplace_back(name);
  }
  ::closedir(folder);
  // Byte order of UTF-8 is code point order; ticket ids sort newest last.
  std::sort(names.begin(), names.end(), std::greater<>());
  return names;
}

}  // namespace TicketIndexer
}  // namespace Kestrel
