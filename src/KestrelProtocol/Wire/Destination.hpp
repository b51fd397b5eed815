#pragma once
// Where a ticket goes (an agent conversation), and how handing it on went.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct Destination {
  std::string agent;  // the agent's display name
  std::optional<std::string> detail;
  std::optional<std::string> id;  // the conversation's identifier
  std::optional<std::string> project;
  std::optional<bool> sameProject;

  KESTREL_RECORD(Destination)
};

enum class AckStatus { delivered, copied, saved, failed, unsupported };

// A status a newer Mac adds reads as a failed hand-off: the helper then
// offers the ticket again rather than reporting a success it cannot know.
template <>
struct EnumText<AckStatus> {
  static constexpr std::string_view typeName = "AckStatus";
  static constexpr std::array<std::string_view, 5> raw = {"delivered", "copied", "saved", "failed", "unsupported"};
  static constexpr AckStatus fallback = AckStatus::failed;
};

}  // namespace Kestrel
