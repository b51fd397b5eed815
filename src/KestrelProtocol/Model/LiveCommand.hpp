#pragma once
// One live-control step an agent asks of the running app, and the device's
// answer.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Attachments.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/NetworkRequest.hpp"
#include "KestrelProtocol/Model/Point.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct LiveCommand {
  enum class Action { snapshot, tap, longPress, type, scroll, back, wait };

  std::string id;
  Action action = Action::snapshot;
  std::optional<std::string> nodeID;  // a UINode id of the latest live snapshot
  std::optional<Point> point;
  std::optional<std::string> text;
  std::optional<std::string> direction;  // "up", "down", "left" or "right"
  std::optional<std::int64_t> ms;

  KESTREL_RECORD(LiveCommand)
};

// No fallback: a command whose action this build does not know must not run
// as some other action.
template <>
struct EnumText<LiveCommand::Action> {
  static constexpr std::string_view typeName = "Action";
  static constexpr std::array<std::string_view, 7> raw = {"snapshot", "tap",  "longPress", "type",
                                                          "scroll",   "back", "wait"};
};

struct LiveResult {
  std::string id;
  bool ok = false;
  std::optional<std::string> message;
  std::optional<UISnapshot> snapshot;
  std::optional<ImageData> screenshot;
  std::vector<LogLine> newConsole;
  std::vector<NetworkRequest> newNetwork;

  KESTREL_RECORD(LiveResult)
};

}  // namespace Kestrel
