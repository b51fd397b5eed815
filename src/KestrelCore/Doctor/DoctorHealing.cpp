#include "KestrelCore/Doctor/DoctorHealing.hpp"

#include "KestrelCore/Doctor/DoctorText.hpp"

namespace Kestrel::DoctorHealing {

std::vector<HealNeed> needs(const DoctorFacts& facts) {
  std::vector<HealNeed> found;
  if (!facts.deviceServerListening) {
    found.push_back(HealNeed::make(DoctorRepair::restartDeviceServer));
  } else if (!facts.bonjourAdvertising) {
    // While macOS keeps the application off the network, re-registering
    // cannot succeed until the person answers: keep trying slowly, never
    // give up on it.
    found.push_back(HealNeed::make(DoctorRepair::reregisterBonjour, false, facts.localNetworkBlocked));
  }
  if (!facts.mcpServerListening) found.push_back(HealNeed::make(DoctorRepair::restartMCP));
  if (facts.adbAvailable && !facts.adbDevices.empty() && !facts.adbReverseActive) {
    found.push_back(HealNeed::make(DoctorRepair::relinkAndroid));
  }
  // Without a spare copy there is nothing to put back.
  if (facts.bridge == BridgeState::missing || facts.bridge == BridgeState::notExecutable) {
    found.push_back(HealNeed::make(DoctorRepair::rewriteBridge));
  }
  if (!facts.agentsRestorable.empty()) {
    found.push_back(HealNeed::make(DoctorRepair::restoreAgents, false, false,
                                   DoctorText::joined(DoctorText::agentDisplayNames(facts.agentsRestorable))));
  }
  if (facts.projectRoot && facts.projectRootExists && !facts.projectIndexing) {
    // An empty index is worth telling; refreshing a stale one is not.
    if (facts.projectIndexedFiles == 0) {
      found.push_back(HealNeed::make(DoctorRepair::reindexProject));
    } else if (facts.indexStale) {
      found.push_back(HealNeed::make(DoctorRepair::reindexProject, true));
    }
  }
  if (facts.relayLinkDown) found.push_back(HealNeed::make(DoctorRepair::reconnectRelay));
  if (facts.staleRecordingFolders > 0) found.push_back(HealNeed::make(DoctorRepair::cleanRecordings, true));
  return found;
}

}  // namespace Kestrel::DoctorHealing
