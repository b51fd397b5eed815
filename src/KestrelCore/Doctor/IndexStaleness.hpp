#pragma once
// Whether the project index is older than the files it was built from. The
// host hands in the modification dates it read; nothing here reads the disk.

#include <cstdint>
#include <optional>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::IndexStaleness {

// One file the index read, as it is now.
struct File {
  std::optional<Date> modified;  // none: the file no longer exists

  bool operator==(const File&) const = default;
};

// An index younger than this (seconds) is never stale: the files it was
// built from may still be settling.
inline constexpr std::int64_t minimumAge = 120;

// Stale once it is old enough and one file vanished or changed more than a
// second after the index was built (file dates are coarser than the
// index's own).
bool isStale(Date indexedAt, const std::vector<File>& files, Date now);

}  // namespace Kestrel::IndexStaleness
