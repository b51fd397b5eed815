#pragma once
// The Mac's record of a phone it has approved. The host stores these.

#include <string>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ApprovedDevice {
  std::string pairID;
  std::string devicePublicKey;  // as stored; empty when not known
  std::string name;             // the phone's display name
  Date approvedAt;

  // The pairing's id is the record's identity.
  const std::string& id() const noexcept { return pairID; }

  // All four keys required.
  KESTREL_RECORD(ApprovedDevice)
};

}  // namespace Kestrel
