#include "KestrelCore/TicketStore/TicketIndexer.hpp"

#include <sys/stat.h>

#include <cmath>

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

}  // namespace TicketIndexer
}  // namespace Kestrel
