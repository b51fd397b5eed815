#pragma once
// The four live tools, one function named in their rows of the tool table.
// In the stdio program they are handed on whole through `forwardLive`; in the
// desktop application the phone is chosen, the developer asked, one command
// sent and the phone's answer reported.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "KestrelCore/MCP/ToolCall.hpp"

namespace Kestrel::LiveTools {

// The most lines of a live result's UI outline.
inline constexpr std::int64_t outlineLines = 250;

nlohmann::json run(const ToolCall& call);

// get_device's connected-phones paragraph: the phones of `liveDevices` and
// the newest ticket's hint.
std::string devicesText(const MCPHandler& handler);

}  // namespace Kestrel::LiveTools
