#pragma once
// Project files held in memory for the Xcode installer's read function, with
// a count of reads per path, so tests can show that each file is read once.

#include <map>
#include <optional>
#include <string>

#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"

namespace Kestrel::TestSupport {

struct CountedFiles {
  std::map<std::string, std::string> files;
  std::map<std::string, int> reads;

  XcodeBuildNature::ReadFile reader() {
    return [this](const std::string& path) -> std::optional<std::string> {
      ++reads[path];
      const auto file = files.find(path);
      if (file == files.end()) return std::nullopt;
      return file->second;
    };
  }
};

}  // namespace Kestrel::TestSupport
