#pragma once
// Where a shortcut works: in any application, or while the application's
// own window is in front.

#include <array>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

enum class ShortcutScope { global, window };

template <>
struct EnumText<ShortcutScope> {
  static constexpr std::string_view typeName = "ShortcutScope";
  static constexpr std::array<std::string_view, 2> raw = {"global", "window"};
};

}  // namespace Kestrel
