#pragma once
// Where a ticket can go: the open conversations ranked for it, the one the
// host may send it to without asking, and the extra choices beside them.

#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// The parts of a ticket that decide where it goes.
struct TicketContext {
  std::optional<std::string> projectRoot;
  std::optional<std::string> gitBranch;  // the project's branch when the ticket was made
  std::vector<std::string> files;        // the first one counts most

  KESTREL_RECORD(TicketContext)
};

// One conversation ranked for a ticket.
struct RankedDestination {
  AgentSession session;
  std::string title;
  std::string subtitle;               // may be empty
  std::optional<std::string> reason;  // only on the suggested destination
  double score = 0;
  bool sameProject = false;
  bool isBusy = false;

  const std::string& id() const noexcept { return session.id; }

  KESTREL_RECORD(RankedDestination)
};

struct DestinationPlan {
  enum class Extra { newChat, clipboardOnly };

  std::optional<RankedDestination> suggested;
  std::vector<RankedDestination> sameProject;  // the others in the ticket's project
  std::vector<RankedDestination> others;
  std::vector<Extra> extras;
  bool confident = false;  // the suggestion may be used without asking

  // The suggestion, then the same project, then the rest.
  std::vector<RankedDestination> all() const;

  KESTREL_RECORD(DestinationPlan)
};

template <>
struct EnumText<DestinationPlan::Extra> {
  static constexpr std::string_view typeName = "DestinationPlan.Extra";
  static constexpr std::array<std::string_view, 2> raw = {"newChat", "clipboardOnly"};
};

}  // namespace Kestrel
