#include "KestrelCore/Capture/DeviceCapturePolicy.hpp"

#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KestrelCore/TicketStore/DeviceTicketPolicy.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"

namespace Kestrel::DeviceCapturePolicy {
namespace {

// Device texts the phone names freely (the OS name, locale, network and the
// like) are short by nature and kept at any length, but they still reach the
// ticket and the Mac's interface, so they lose what could hide or reorder
// text all the same.
constexpr std::size_t capturePolicyUnlimited = std::numeric_limits<std::size_t>::max();

void captureClean(std::string& text, std::size_t max) { text = DeviceTicketPolicy::clean(text, max, false); }

void captureClean(std::optional<std::string>& text, std::size_t max) {
  if (text) captureClean(*text, max);
}

void cleanCaptureNode(UINode& node) {
  captureClean(node.type, maxNodeTypeChars);
  captureClean(node.role, maxNodeText);
  captureClean(node.label, maxNodeText);
  captureClean(node.text, maxNodeText);
  captureClean(node.value, maxNodeText);
  captureClean(node.identifier, maxNodeText);
  // Keys that clean alike leave one entry: the one whose original key comes
  // first in the map's order.
  TextMap props;
  for (const auto& [key, value] : node.props) {
    props.try_emplace(DeviceTicketPolicy::clean(key, maxPropKeyChars, false),
                      DeviceTicketPolicy::clean(value, maxNodeText, false));
  }
  node.props = std::move(props);
}

// With an explicit stack: a tree may be as deep as the reader allows, or
// deeper when built in memory.
void cleanCaptureTree(UINode& root) {
  std::vector<UINode*> stack{&root};
  while (!stack.empty()) {
    UINode* node = stack.back();
    stack.pop_back();
    cleanCaptureNode(*node);
    for (UINode& child : node->children) stack.push_back(&child);
  }
}

void cleanCaptureApp(AppInfo& app) {
  captureClean(app.name, maxAppNameChars);
  captureClean(app.bundleId, maxBundleIDChars);
  captureClean(app.version, maxAppDetailChars);
  captureClean(app.build, maxAppDetailChars);
  captureClean(app.configuration, maxAppDetailChars);
  captureClean(app.framework, maxAppDetailChars);
}

void cleanCaptureDevice(DeviceInfo& device) {
  captureClean(device.model, maxModelChars);
  captureClean(device.osVersion, maxOSVersionChars);
  captureClean(device.name, maxDeviceNameChars);
  captureClean(device.osName, capturePolicyUnlimited);
  captureClean(device.textSize, capturePolicyUnlimited);
  captureClean(device.orientation, capturePolicyUnlimited);
  captureClean(device.foldPosture, capturePolicyUnlimited);
  captureClean(device.locale, capturePolicyUnlimited);
  captureClean(device.network, capturePolicyUnlimited);
  captureClean(device.thermalState, capturePolicyUnlimited);
}

void cleanCaptureScreen(ScreenInfo& screen) {
  captureClean(screen.name, maxScreenNameChars);
  captureClean(screen.route, maxRouteChars);
  captureClean(screen.viewController, maxViewControllerChars);
  captureClean(screen.storyboard, maxStoryboardChars);
  captureClean(screen.nibName, maxNibNameChars);
}

}  // namespace

CaptureResult sanitize(CaptureResult result) {
  if (result.uiSnapshots.size() > maxSnapshots) result.uiSnapshots.resize(maxSnapshots);

  // The lists, state, view tree and health are cleaned the way a phone's
  // ticket is, so both roads in keep the same limits.
  const Date now = Date::now();
  Ticket carrier;
  carrier.id = "capture";
  carrier.createdAt = now;
  carrier.mode = CaptureMode::exact;
  carrier.platform = Platform::ios;
  if (result.app) carrier.app = *result.app;
  if (result.device) {
    carrier.device = *result.device;
  } else {
    carrier.device.scale = 1;
  }
  carrier.screen = std::move(result.screen);
  carrier.targets = std::move(result.targets);
  carrier.timeline = std::move(result.timeline);
  carrier.console = std::move(result.console);
  carrier.network = std::move(result.network);
  carrier.health = std::move(result.health);
  carrier.state = std::move(result.state);
  carrier.viewTree = std::move(result.viewTree);
  carrier.uiSnapshots = std::move(result.uiSnapshots);
  Ticket cleaned = DeviceTicketPolicy::sanitize(std::move(carrier), now);

  captureClean(result.message, maxMessageChars);
  if (result.app) cleanCaptureApp(*result.app);
  if (result.device) cleanCaptureDevice(*result.device);
  result.screen = std::move(cleaned.screen);
  if (result.screen) cleanCaptureScreen(*result.screen);
  result.state = std::move(cleaned.state);
  result.targets = std::move(cleaned.targets);
  result.viewTree = std::move(cleaned.viewTree);
  result.console = std::move(cleaned.console);
  result.network = std::move(cleaned.network);
  result.timeline = std::move(cleaned.timeline);
  result.health = std::move(cleaned.health);
  result.uiSnapshots = std::move(cleaned.uiSnapshots);
  for (UISnapshot& snapshot : result.uiSnapshots) cleanCaptureTree(snapshot.root);
  return result;
}

}  // namespace Kestrel::DeviceCapturePolicy
