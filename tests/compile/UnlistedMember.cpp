// Must not build: the field list leaves out `note`.

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

struct UnlistedMember {
  std::string name;
  std::int64_t count = 0;
  std::optional<std::string> note;

  KESTREL_RECORD(UnlistedMember)
};

KESTREL_DEFINE_RECORD(UnlistedMember, KESTREL_FIELD(name), KESTREL_FIELD(count))

}  // namespace Kestrel
