#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One planned change of one file, by its path relative to the project root.
// A planner fills the texts as read through the text layer; once the plan is
// finished they are the exact texts on disk and to write.
struct FileChange {
  std::string path;
  std::optional<std::string> before;  // absent when the change creates the file
  std::optional<std::string> after;   // absent when the change deletes the file

  bool isCreate() const noexcept { return !before && after; }
  bool isDelete() const noexcept { return before && !after; }

  // The change as a unified diff with `context` unchanged lines around each
  // change; empty when the texts do not differ line by line.
  std::string unifiedDiff(std::size_t context) const;

  KESTREL_RECORD(FileChange)
};

}  // namespace Kestrel
