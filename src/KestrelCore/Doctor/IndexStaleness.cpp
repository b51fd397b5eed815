/*
 * Decides staleness from the index's age and each file's date measured against the index's build
 * time.
 */
#include "KestrelCore/Doctor/IndexStaleness.hpp"

#include <algorithm>

#include "KestrelCore/Doctor/Elapsed.hpp"

namespace Kestrel::IndexStaleness {

bool isStale(Date indexedAt, const std::vector<File>& files, Date now) {
  if (Elapsed::isUnder(indexedAt, now, minimumAge)) return false;
  return std::any_of(files.begin(), files.end(), [&](const File& file) {
    // A vanished file counts, but only once the index is past minimumAge; a file dated half a
    // second after the build does not.
    return !file.modified || Elapsed::microseconds(indexedAt, *file.modified) > 1'000'000;
  });
}

}  // namespace Kestrel::IndexStaleness
