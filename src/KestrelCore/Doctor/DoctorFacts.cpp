/*
 * Registers JSON coding for the Doctor's snapshot and its two nested records, the connected phone
 * and the relay state, using the project's record macros. Each record lists its fields in one
 * macro call, and the header's JSON rules about required keys, optional members and key order
 * apply to what these lists produce.
 */
#include "KestrelCore/Doctor/DoctorFacts.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// The fields are listed in the order the header declares them, and the header says keys are
// written in declaration order unless the encoder sorts them.
KESTREL_DEFINE_RECORD(DoctorFacts::ConnectedDevice, KESTREL_FIELD(name), KESTREL_FIELD(kind), KESTREL_FIELD(sdkVersion),
                      KESTREL_FIELD(lastSeenSecondsAgo))

KESTREL_DEFINE_RECORD(DoctorFacts::RelayFact, KESTREL_FIELD(capReached), KESTREL_FIELD(connected),
                      KESTREL_FIELD(statusText))

// No field has a default: a snapshot missing a fact is refused whole rather
// than judged on a guess.
KESTREL_DEFINE_RECORD(DoctorFacts, KESTREL_FIELD(appVersion), KESTREL_FIELD(macOS),
                      KESTREL_FIELD(deviceServerListening), KESTREL_FIELD(bonjourAdvertising),
                      KESTREL_FIELD(mcpServerListening), KESTREL_FIELD(connectedDevices), KESTREL_FIELD(agentsDetected),
                      KESTREL_FIELD(agentsConfigured), KESTREL_FIELD(accessibilityGranted),
                      KESTREL_FIELD(screenRecordingGranted), KESTREL_FIELD(microphoneGranted),
                      KESTREL_FIELD(speechGranted), KESTREL_FIELD(adbAvailable), KESTREL_FIELD(adbDevices),
                      KESTREL_FIELD(adbReverseActive), KESTREL_FIELD(projectRoot), KESTREL_FIELD(projectIndexedFiles),
                      KESTREL_FIELD(exactModeInstalled), KESTREL_FIELD(reactNativeHelperInstalled),
                      KESTREL_FIELD(expectedSDKVersion), KESTREL_FIELD(localNetworkBlocked), KESTREL_FIELD(bridge),
                      KESTREL_FIELD(agentsRestorable), KESTREL_FIELD(projectRootExists), KESTREL_FIELD(projectIndexing),
                      KESTREL_FIELD(indexStale), KESTREL_FIELD(relayLinkDown), KESTREL_FIELD(staleRecordingFolders),
                      KESTREL_FIELD(cameraGranted), KESTREL_FIELD(adbUnauthorized), KESTREL_FIELD(phoneLooksBlocked),
                      KESTREL_FIELD(relay))

}  // namespace Kestrel
