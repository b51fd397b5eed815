#pragma once

#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// The screen of the app that was showing.
struct ScreenInfo {
  std::optional<std::string> name;
  std::optional<std::string> route;
  std::optional<std::string> viewController;
  std::optional<std::string> storyboard;
  std::optional<std::string> nibName;

  KESTREL_RECORD(ScreenInfo)
};

}  // namespace Kestrel
