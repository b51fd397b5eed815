#pragma once
// A helper's answer to a capture request: whether it worked, the region, and
// the same facts a ticket holds, which the Mac turns into a ticket.

#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Model/AppInfo.hpp"
#include "KestrelProtocol/Model/DeviceInfo.hpp"
#include "KestrelProtocol/Model/Event.hpp"
#include "KestrelProtocol/Model/Health.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/NetworkRequest.hpp"
#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/ScreenInfo.hpp"
#include "KestrelProtocol/Model/Target.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Only "id" is required, so the smallest reply, {"id": ...}, reads as a
// failed capture with nothing in it. The map and the lists are always
// written, even empty.
struct CaptureResult {
  std::string id;  // the capture request's id
  bool ok = false;
  std::optional<std::string> message;
  std::optional<Rect> rect;  // in the helper's screen points
  std::optional<AppInfo> app;
  std::optional<DeviceInfo> device;
  std::optional<ScreenInfo> screen;
  TextMap state;
  std::vector<Target> targets;
  std::vector<UISnapshot> uiSnapshots;
  std::optional<std::string> viewTree;
  std::vector<LogLine> console;
  std::vector<NetworkRequest> network;
  std::vector<Event> timeline;
  std::optional<Health> health;

  KESTREL_RECORD(CaptureResult)
};

}  // namespace Kestrel
