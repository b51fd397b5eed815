/*
 * Defines ClientInfo's coding and its capability checks, each of which goes through understands.
 */
#include "KestrelProtocol/Wire/ClientInfo.hpp"

#include <algorithm>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ClientInfo, KESTREL_FIELD(kind), KESTREL_FIELD(sdkVersion), KESTREL_FIELD(app),
                      KESTREL_FIELD(device), KESTREL_FIELD(projectRoot), KESTREL_FIELD(capabilities),
                      KESTREL_FIELD(captureSource), KESTREL_FIELD(deviceId))

bool ClientInfo::understands(std::string_view capability) const {
  // Absent capabilities give false; otherwise the result needs an exact, case-sensitive match
  // against a listed entry.
  return capabilities && std::find(capabilities->begin(), capabilities->end(), capability) != capabilities->end();
}

bool ClientInfo::handlesRepeatedWelcome() const {
  // True when any one of the three switches is listed.
  return understandsMacVideo() || understandsMicOnCircle() || understandsHandsFree();
}

}  // namespace Kestrel
