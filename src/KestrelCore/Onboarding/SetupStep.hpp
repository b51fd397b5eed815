#pragma once
// The guided setup's steps, one at a time, in the order the person meets them.

#include <array>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class SetupStep { helper, run, connect, circle, agent };

template <>
struct EnumText<SetupStep> {
  static constexpr std::string_view typeName = "SetupStep";
  static constexpr std::array<std::string_view, 5> raw = {"helper", "run", "connect", "circle", "agent"};
};

}  // namespace Kestrel
