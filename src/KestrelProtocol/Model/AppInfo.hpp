#pragma once

#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// The app under test.
struct AppInfo {
  std::string name;
  std::string bundleId;  // on Android, the application id
  std::optional<std::string> version;
  std::optional<std::string> build;
  std::optional<std::string> configuration;
  std::optional<std::string> framework;

  KESTREL_RECORD(AppInfo)
};

}  // namespace Kestrel
