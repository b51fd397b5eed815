/*
 * Builds the associated data that the sealer and the opener each rebuild for one frame; both must
 * produce identical bytes or the box will not open.
 */
#include "KestrelProtocol/Pairing/RelayAAD.hpp"

namespace Kestrel::RelayAAD {

std::string make(std::string_view pairID, std::int64_t counter, RelayDirection direction,
                 const RelayAADContext& context) {
  const std::string number = std::to_string(counter);
  std::string aad;
  aad.reserve(lanInfo.size() + pairID.size() + number.size() + 8 +
              (context.lanSession ? context.lanSession->size() + 1 : 0));
  aad.append(context.lanSession ? lanInfo : info).append(1, '|');
  aad.append(rawValue(direction)).append(1, '|');
  aad.append(pairID).append(1, '|');
  // The session is added only on a direct link: label|m2d|P|7 on the relay, label|m2d|P|S|7 on a
  // direct link.
  if (context.lanSession) aad.append(*context.lanSession).append(1, '|');
  aad.append(number);
  return aad;
}

}  // namespace Kestrel::RelayAAD
