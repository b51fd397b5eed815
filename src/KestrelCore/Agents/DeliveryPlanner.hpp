#pragma once
// Which way a ticket reached the user's agent, from how the host's two
// effects went: pasting the prompt into the chosen conversation and copying
// it to the clipboard. The ticket is saved before delivery, so the tickets
// folder is always the last resort.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"
#include "KestrelProtocol/Wire/Destination.hpp"

namespace Kestrel {

enum class DeliveryRoute {
  paste,      // the prompt went into the conversation
  clipboard,  // the prompt waits on the clipboard
  folder,     // only the saved ticket
};

template <>
struct EnumText<DeliveryRoute> {
  static constexpr std::string_view typeName = "DeliveryRoute";
  static constexpr std::array<std::string_view, 3> raw = {"paste", "clipboard", "folder"};
};

struct DeliveryOutcome {
  DeliveryRoute route = DeliveryRoute::folder;
  AckStatus status = AckStatus::saved;  // what the phone is told
  std::string message;                  // what the user reads

  KESTREL_RECORD(DeliveryOutcome)
};

class DeliveryPlanner {
 public:
  // Calls `copy` first, always, so the prompt is on the clipboard even when
  // pasting then fails; then `paste`, once, when a session is given. Both
  // run on the caller's thread before this returns.
  DeliveryOutcome deliver(const std::optional<AgentSession>& to,
                          const std::function<bool(const AgentSession&)>& paste,
                          const std::function<bool()>& copy) const;
};

}  // namespace Kestrel
