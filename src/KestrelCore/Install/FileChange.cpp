/*
 * Registers FileChange's three fields for record coding and renders a change as a unified diff.
 */
#include "KestrelCore/Install/FileChange.hpp"

#include "KestrelCore/Install/LineDiff.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(FileChange, KESTREL_FIELD(path), KESTREL_FIELD(before), KESTREL_FIELD(after))

std::string FileChange::unifiedDiff(std::size_t context) const {
  // An absent side diffs as empty text labelled /dev/null.
  return LineDiff::unified(before.value_or(""), after.value_or(""), before ? "a/" + path : "/dev/null",
                           after ? "b/" + path : "/dev/null", context);
}

}  // namespace Kestrel
