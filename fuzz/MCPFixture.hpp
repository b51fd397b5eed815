#pragma once
// One MCP handler over a temporary home holding one small ticket, shared by
// the targets that feed it requests. The handler and its store live for the
// whole run, as in the program.

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel::Fuzz {

class MCPFixture {
 public:
  static MCPFixture& shared() {
    static MCPFixture fixture;
    return fixture;
  }

  MCPHandler& handler() { return *handler_; }

  // A reply must be one JSON value in valid UTF-8, and nothing may appear
  // beside the home folder.
  void checkReply(const std::optional<std::string>& reply) const {
    if (reply) {
      if (!UnicodeText::isValidUTF8(*reply)) fail("a reply is not valid UTF-8");
      try {
        (void)UntypedJSON::parse(*reply);
      } catch (const std::exception&) {
        fail("a reply is not JSON");
      }
    }
    std::size_t entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root_)) {
      if (entry.path().filename() != "home") fail("a file appeared outside the home folder");
      ++entries;
    }
    if (entries != 1) fail("the home folder is gone");
  }

 private:
  MCPFixture()
      : root_(std::filesystem::temp_directory_path() / ("kestrel-fuzz-mcp-" + std::to_string(::getpid()))),
        store_(root_ / "home" / "QUIBO" / "tickets", TicketRenderer::make("QUIBO", "quibo")) {
    Ticket ticket;
    ticket.id = "20250304-050607-K7QZ";
    ticket.createdAt = *Date::parseISO8601("2025-03-04T05:06:07.089Z");
    ticket.note = Note{"Pay does nothing", Note::Source::typed, std::nullopt};
    ticket.app = AppInfo{"Shop", "com.example.shop"};
    ticket.device.model = "iPhone15,2";
    ticket.device.screen = Size{393, 852};
    store_.save(ticket, true);
    handler_ = std::make_unique<MCPHandler>(store_, "quibo", "1.0", "quibo",
                                            MCPHandler::Setup{.home = root_ / "home"});
  }
  ~MCPFixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path root_;
  TicketStore store_;
  std::unique_ptr<MCPHandler> handler_;
};

}  // namespace Kestrel::Fuzz
