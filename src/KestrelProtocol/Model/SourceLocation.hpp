#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A place in a source file.
struct SourceLocation {
  std::string file;
  std::int64_t line = 0;
  std::optional<std::int64_t> column;

  // The file's last path component, ":" and the line, e.g. "home.xml:12".
  std::string display() const;

  KESTREL_RECORD(SourceLocation)
};

}  // namespace Kestrel
