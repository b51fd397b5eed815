/*
 * Turns the installed file's size and permission, plus whether a spare copy exists, into a bridge
 * state.
 */
#include "KestrelCore/Doctor/BridgeState.hpp"

namespace Kestrel::BridgeRepair {

BridgeState state(bool bundledExists, std::optional<std::int64_t> installedBytes, bool installedIsExecutable) {
  // A size of zero or less, or none, counts as not installed. The permission is then not looked
  // at.
  if (!installedBytes || *installedBytes <= 0) return bundledExists ? BridgeState::missing : BridgeState::unavailable;
  if (installedIsExecutable) return BridgeState::ok;
  return bundledExists ? BridgeState::notExecutable : BridgeState::unavailable;
}

}  // namespace Kestrel::BridgeRepair
