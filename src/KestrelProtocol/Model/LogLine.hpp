#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One console line; `t` is milliseconds from the capture.
struct LogLine {
  // Ordered by severity: debug < info < notice < warning < error < fault.
  enum class Level { debug, info, notice, warning, error, fault };

  std::int64_t t = 0;
  Level level = Level::info;
  std::optional<std::string> source;
  std::string message;

  KESTREL_RECORD(LogLine)
};

template <>
struct EnumText<LogLine::Level> {
  static constexpr std::string_view typeName = "Level";
  static constexpr std::array<std::string_view, 6> raw = {"debug", "info", "notice", "warning", "error", "fault"};
  static constexpr LogLine::Level fallback = LogLine::Level::info;
};

}  // namespace Kestrel
