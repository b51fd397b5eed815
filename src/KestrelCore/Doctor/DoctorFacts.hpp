#pragma once
// One snapshot of the setup, gathered by the host: the Doctor never looks at
// the machine itself. The rows, the report, the repairs the facts call for
// and the healer's verdicts all come from this value.
//
// JSON: every key is required except the optional members, which are left
// out when absent (never null) and read missing or null as absent. Keys are
// written in declaration order unless the encoder sorts them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Doctor/BridgeState.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct DoctorFacts {
  // A phone whose helper is connected now.
  struct ConnectedDevice {
    std::string name;  // display name, used in row ids and titles
    std::string kind;  // the kind of helper, as the host names it ("ios")
    std::string sdkVersion;
    std::int64_t lastSeenSecondsAgo = 0;

    KESTREL_RECORD(ConnectedDevice)
  };

  struct RelayFact {
    bool capReached = false;  // today's relay limit is used up
    bool connected = false;
    std::string statusText;  // shown as the detail of the healthy relay row

    KESTREL_RECORD(RelayFact)
  };

  std::string appVersion;
  std::string macOS;
  bool deviceServerListening = false;  // port 47822
  bool bonjourAdvertising = false;
  bool mcpServerListening = false;  // 127.0.0.1:47821
  std::vector<ConnectedDevice> connectedDevices;
  std::vector<std::string> agentsDetected;    // AgentClient raw names
  std::vector<std::string> agentsConfigured;  // raw names whose configuration holds our server
  bool accessibilityGranted = false;
  bool screenRecordingGranted = false;
  std::optional<bool> microphoneGranted;  // none: the host does not report it
  std::optional<bool> speechGranted;
  bool adbAvailable = false;
  std::vector<std::string> adbDevices;  // usable devices, as the host names them
  bool adbReverseActive = false;        // port 47822 forwarded
  std::optional<std::string> projectRoot;
  std::int64_t projectIndexedFiles = 0;
  std::optional<bool> exactModeInstalled;  // the Debug-only helper in the iOS app
  std::optional<bool> reactNativeHelperInstalled;
  std::string expectedSDKVersion;
  bool localNetworkBlocked = false;  // macOS keeps the application off the local network
  BridgeState bridge = BridgeState::ok;
  std::vector<std::string> agentsRestorable;  // raw names that lost our server and may be put back
  bool projectRootExists = false;
  bool projectIndexing = false;
  bool indexStale = false;
  bool relayLinkDown = false;
  std::int64_t staleRecordingFolders = 0;    // recording folders no running process owns
  std::optional<bool> cameraGranted;         // needed to record a plugged-in iPhone's screen
  std::vector<std::string> adbUnauthorized;  // devices waiting for the person to allow USB debugging
  bool phoneLooksBlocked = false;            // the phone's app acts as if its Local Network permission was refused
  std::optional<RelayFact> relay;

  KESTREL_RECORD(DoctorFacts)
};

}  // namespace Kestrel
