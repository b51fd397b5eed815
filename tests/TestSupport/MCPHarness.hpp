#pragma once
// One MCP handler over a temporary home folder, as the MCP suites drive it.
// Tickets are saved where the program looks for them (home/QUIBO/tickets),
// the handler is given that home folder (never the environment's), and
// messages go in as JSON. Every activity report is kept for the test.
//
//   MCPHarness mcp("kestrel-tools");
//   mcp.save(sampleTicket("01A"));
//   EXPECT_EQ(toolText(mcp.call("quibo_get_marks")), "No circles. ...");

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "KestrelCore/MCP/LiveDevice.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::TestSupport {

// The first text of a tool result.
inline std::string toolText(const nlohmann::json& result) { return result["content"][0]["text"].get<std::string>(); }
inline bool toolFailed(const nlohmann::json& result) { return result.value("isError", false); }

class MCPHarness {
 public:
  static constexpr std::string_view serverName = "quibo-mcp";
  static constexpr std::string_view serverVersion = "1.2.3";
  static constexpr std::string_view toolPrefix = "quibo";

  // A handler built with `setup`; its home is the harness's when it names
  // none.
  explicit MCPHarness(std::string_view purpose = "kestrel-mcp", MCPHandler::Setup setup = {})
      : folder_(purpose), store_(tickets(), TicketRenderer::make("QUIBO", "quibo")) {
    std::filesystem::create_directories(home());
    rebuild(std::move(setup));
  }
  MCPHarness(const MCPHarness&) = delete;
  MCPHarness& operator=(const MCPHarness&) = delete;

  // A new handler over the same store and home, for a test that needs other
  // hooks; the activity reports so far stay.
  void rebuild(MCPHandler::Setup setup) {
    if (setup.home.empty()) setup.home = home();
    setup.onActivity = [this, forward = std::move(setup.onActivity)](const MCPActivity& activity) {
      {
        std::lock_guard guard(activityLock_);
        activities_.push_back(activity);
      }
      if (forward) forward(activity);
    };
    handler_.reset();
    handler_ = std::make_unique<MCPHandler>(store_, std::string(serverName), std::string(serverVersion),
                                            std::string(toolPrefix), std::move(setup));
  }

  std::filesystem::path home() const { return folder_.path() / "home"; }
  std::filesystem::path tickets() const { return home() / "QUIBO" / "tickets"; }
  TicketStore& store() { return store_; }
  MCPHandler& handler() { return *handler_; }

  void save(const Ticket& ticket) { store_.save(ticket, true); }

  // The reply bytes to one message; none when no reply is due.
  std::optional<std::string> raw(std::string_view bytes, const std::optional<std::string>& session = std::nullopt) {
    return handler_->handle(bytes, session);
  }
  // The reply parsed; null JSON stands for no reply at all.
  nlohmann::json send(const nlohmann::json& message, const std::optional<std::string>& session = std::nullopt) {
    const std::optional<std::string> reply = raw(message.dump(), session);
    return reply ? nlohmann::json::parse(*reply) : nlohmann::json();
  }
  nlohmann::json request(const nlohmann::json& id, std::string method, nlohmann::json params = nlohmann::json::object(),
                         const std::optional<std::string>& session = std::nullopt) {
    return send({{"jsonrpc", "2.0"}, {"id", id}, {"method", std::move(method)}, {"params", std::move(params)}},
                session);
  }
  nlohmann::json initialize(nlohmann::json params, const std::optional<std::string>& session = std::nullopt) {
    return request(1, "initialize", std::move(params), session);
  }
  // Initialize params that name the client.
  static nlohmann::json named(std::string client) { return {{"clientInfo", {{"name", std::move(client)}}}}; }

  // The "result" of one tools/call.
  nlohmann::json call(const std::string& tool, nlohmann::json arguments = nlohmann::json::object(),
                      const std::optional<std::string>& session = std::nullopt) {
    const nlohmann::json reply =
        request(1, "tools/call", {{"name", tool}, {"arguments", std::move(arguments)}}, session);
    EXPECT_TRUE(reply.contains("result")) << tool << ": " << reply.dump();
    return reply.value("result", nlohmann::json());
  }
  std::vector<MCPActivity> activities() const {
    std::lock_guard guard(activityLock_);
    return activities_;
  }

 private:
  TemporaryFolder folder_;
  TicketStore store_;
  std::unique_ptr<MCPHandler> handler_;
  mutable std::mutex activityLock_;
  std::vector<MCPActivity> activities_;
};

}  // namespace Kestrel::TestSupport
