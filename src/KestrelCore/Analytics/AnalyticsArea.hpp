#pragma once
// The areas that group analytics events; the case order is the order the
// events are listed and documented in.

#include <array>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class AnalyticsArea { lifecycle, onboarding, devices, tickets, clips, voice, installers, mcp, ui, errors };

template <>
struct EnumText<AnalyticsArea> {
  static constexpr std::string_view typeName = "AnalyticsArea";
  static constexpr std::array<std::string_view, 10> raw = {"lifecycle", "onboarding", "devices", "tickets", "clips",
                                                           "voice",     "installers", "mcp",     "ui",      "errors"};
};

}  // namespace Kestrel
