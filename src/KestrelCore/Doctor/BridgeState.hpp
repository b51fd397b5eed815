#pragma once
// The state of the small executable that agents start
// (~/.quibo/bin/quibo-mcp), and the rule that turns what the host finds on
// disk into it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class BridgeState {
  ok,             // installed, non-empty and allowed to run
  missing,        // not installed (or empty), and a spare copy can be put back
  notExecutable,  // installed but not allowed to run, and a spare copy exists
  unavailable,    // missing or not runnable, with no spare copy to put back
};

// No fallback: a state this build does not know must not read as another.
template <>
struct EnumText<BridgeState> {
  static constexpr std::string_view typeName = "BridgeState";
  static constexpr std::array<std::string_view, 4> raw = {"ok", "missing", "notExecutable", "unavailable"};
};

namespace BridgeRepair {

// `installedBytes` is the installed file's size, none when there is no file.
// An empty file counts as no file, whatever its permission.
BridgeState state(bool bundledExists, std::optional<std::int64_t> installedBytes, bool installedIsExecutable);

}  // namespace BridgeRepair
}  // namespace Kestrel
