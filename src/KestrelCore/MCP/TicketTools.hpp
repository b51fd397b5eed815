#pragma once
// The tools that read tickets or mark them done: one function per tool (the
// four UI tree tools share one), each named in a row of the tool table
// (ToolCatalogue.cpp). Each answers a tool result and throws only what no
// sentence of its own covers; the dispatcher catches that.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/MCP/ToolCall.hpp"
#include "KestrelCore/TicketStore/SourceReader.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"

namespace Kestrel {

class TicketStore;

namespace TicketTools {

// get_code reads no source file larger than this.
inline constexpr std::uintmax_t sourceSizeLimit = SourceReader::maxBytes;

// What a call that needs a ticket answers when there is none.
nlohmann::json noTickets(const MCPHandler& handler);

// What a tool answers when the ticket's record cannot be read.
inline constexpr std::string_view ticketNotFound = "Ticket not found.";
// The ticket's record, shared with the store's cache; null when it cannot be
// read or decoded.
std::shared_ptr<const Ticket> loadRecord(TicketStore& store, const std::string& id);

// latest_ticket and get_ticket.
nlohmann::json summary(const ToolCall& call);
nlohmann::json list(const ToolCall& call);
nlohmann::json console(const ToolCall& call);
nlohmann::json network(const ToolCall& call);
nlohmann::json timeline(const ToolCall& call);
nlohmann::json frame(const ToolCall& call);
nlohmann::json marks(const ToolCall& call);
nlohmann::json code(const ToolCall& call);
// get_ui_tree, find_elements, get_element and element_at.
nlohmann::json elements(const ToolCall& call);
nlohmann::json viewTree(const ToolCall& call);
nlohmann::json deviceFacts(const ToolCall& call);
nlohmann::json markDone(const ToolCall& call);

// The position of the frame nearest `time`; the earlier one on a tie.
std::optional<std::size_t> nearestFrame(const std::vector<Frame>& frames, std::int64_t time);

}  // namespace TicketTools
}  // namespace Kestrel
