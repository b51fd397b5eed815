// The live path over real HTTP: the stdio bridge's proxy talks to a stand-in
// desktop application that serves the same handler behind the loopback
// endpoint's request handling, with fake phones.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "KestrelCore/MCP/HTTPRequest.hpp"
#include "KestrelCore/MCP/LiveProxy.hpp"
#include "KestrelCore/MCP/LoopbackGuard.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "TestSupport/BridgeOnPipes.hpp"
#include "TestSupport/LoopbackServer.hpp"
#include "TestSupport/MCPHarness.hpp"
#include "TestSupport/QuiboMcpProgram.hpp"
#include "TestSupport/SampleTicket.hpp"
#include "bridge/HTTPTransport.hpp"
#include "bridge/StdioBridge.hpp"

namespace Kestrel::LiveBridgeTests {
namespace {

using nlohmann::json;
using Kestrel::TestSupport::BridgeOnPipes;
using Kestrel::TestSupport::LoopbackServer;

const std::string notRunning =
    "QUIBO isn't running on this Mac, so live control isn't available. Ask the developer to open QUIBO, then call "
    "this tool again.";

// The desktop application: its own tickets, one fake phone, and the endpoint.
class DesktopApplication {
 public:
  DesktopApplication() : server_([this](const std::string& received) { return serve(received); }) {
    LoopbackGuard::setPort(server_.port());
    LiveDevice phone;
    phone.id = "1a2b3c4d";
    phone.connection = "relay:1A2B3C4D99";
    phone.name = "Test iPhone";
    phone.app = "Shop";
    phone.appID = "com.example.shop";
    phone.route = "wifi";
    // The developer once allowed the bridge (which names no agent of its
    // own here) to drive Shop for good.
    const LiveAccess::Grant always{LiveAccess::Agent{"quibo-mcp", "quibo-mcp"},
                                   LiveAccess::Target{"com.example.shop", "Shop"}, Date::now()};
    access_ = std::make_shared<LiveAccess>(std::vector<LiveAccess::Grant>{always}, [] { return Date::now(); });
    mcp_.rebuild({
        .live = [](const LiveCommand&) { return std::optional<LiveResult>(); },
        .access = access_,
        .liveDevices = [phone] { return std::vector<LiveDevice>{phone}; },
        .liveOn =
            [this](const LiveCommand& command, const std::string& connection) {
              std::lock_guard guard(lock_);
              commands_.push_back(command);
              LiveResult result{
                  .id = command.id, .ok = true, .message = std::string(rawValue(command.action)) + " on " + connection};
              return std::optional<LiveResult>(result);
            },
    });
  }
  ~DesktopApplication() { LoopbackGuard::setPort(LoopbackGuard::defaultPort); }

  MCPHandler& handler() { return mcp_.handler(); }
  LiveAccess& access() { return *access_; }
  std::string url() const { return server_.url(); }
  // "METHOD session" of every request served, in order.
  std::vector<std::string> requests() {
    std::lock_guard guard(lock_);
    return requests_;
  }

 private:
  std::optional<std::string> serve(const std::string& received) {
    if (HTTPRequest::isOversized(received)) return HTTPRequest::response(413, "", "application/json", {});
    const std::optional<HTTPRequest> request = HTTPRequest::parse(received);
    if (!request) return std::nullopt;
    {
      std::lock_guard guard(lock_);
      const auto session = request->headers.find("mcp-session-id");
      requests_.push_back(request->method + " " + (session == request->headers.end() ? "-" : session->second));
    }
    return mcp_.handler().handleHTTP(*request);
  }

  TestSupport::MCPHarness mcp_{"desktop-application"};
  std::shared_ptr<LiveAccess> access_;
  std::mutex lock_;
  std::vector<std::string> requests_;
  std::vector<LiveCommand> commands_;
  LoopbackServer server_;  // last: it stops serving before the rest goes
};

std::string textOf(const json& result) { return result["content"][0]["text"].get<std::string>(); }

TEST(LiveBridge, TheWholeLivePathRunsOverHTTP) {
  Kestrel::TestSupport::TemporaryFolder folder("live-bridge");
  DesktopApplication desktop;
  BridgeOnPipes bridge(folder.path(), desktop.url());

  const json tap = bridge.call(1, "quibo_live_tap", {{"x", 3}, {"y", 4}});
  EXPECT_EQ(tap, (json{{"content", json::array({{{"type", "text"}, {"text", "tap on relay:1A2B3C4D99"}}})},
                       {"isError", false}}));
  EXPECT_EQ(textOf(bridge.call(2, "quibo_live_snapshot")), "snapshot on relay:1A2B3C4D99");
  EXPECT_EQ(desktop.access().activeAgents(), (std::vector<LiveAccess::Agent>{{"quibo-mcp", "quibo-mcp"}}));

  // get_device lists the desktop application's phones.
  const std::string device = textOf(bridge.call(3, "quibo_get_device"));
  EXPECT_NE(device.find("1a2b3c4d  Shop on Test iPhone  (Wi-Fi)"), std::string::npos) << device;

  // The desktop application forgets the session (a restart, say): the proxy
  // opens a new one once and the call still lands.
  std::vector<std::string> seen = desktop.requests();
  ASSERT_GE(seen.size(), 2u);
  const std::string firstSession = seen[1].substr(5);  // the initialized notification's session
  desktop.handler().endSession(firstSession);
  EXPECT_EQ(textOf(bridge.call(4, "quibo_live_tap", {{"long_press", true}})), "longPress on relay:1A2B3C4D99");

  bridge.end();
  seen = desktop.requests();
  ASSERT_FALSE(seen.empty());
  const std::string& last = seen.back();
  EXPECT_EQ(last.rfind("DELETE ", 0), 0u) << last;
  const std::string secondSession = last.substr(7);
  EXPECT_NE(secondSession, firstSession);
  EXPECT_FALSE(desktop.handler().hasOpenSession(secondSession));
  EXPECT_EQ(desktop.handler().openSessionCount(), 0u);
  // Ending the session ended its driving too.
  EXPECT_TRUE(desktop.access().activeAgents().empty());

  // In order: open, notify, tap, snapshot, devices (no session), the tap that
  // met the forgotten session, open again, notify, the resent tap, close.
  std::vector<std::string> methods;
  for (const std::string& request : seen) {
    methods.push_back(request.substr(0, request.find(' ')) + (request.back() == '-' ? " -" : ""));
  }
  EXPECT_EQ(methods, (std::vector<std::string>{"POST -", "POST", "POST", "POST", "POST -", "POST", "POST -", "POST",
                                               "POST", "DELETE"}));
}

TEST(LiveBridge, ScriptedAnswersGiveTheirSentences) {
  const json initialized = {{"jsonrpc", "2.0"}, {"id", 1}, {"result", json::object()}};
  struct Case {
    std::string name;
    // The answer to the tools/call; the initialize is answered with a session
    // unless `noSession`.
    std::string callAnswer;
    bool noSession;
    std::string expected;
  };
  const Case cases[] = {
      {"status 500", LoopbackServer::response(500, "oops"), false,
       "QUIBO's app answered with an error (500). Open QUIBO on the Mac and try again."},
      {"200 without session", "", true, notRunning},
      {"non-JSON body", LoopbackServer::response(200, "<html></html>"), false,
       "QUIBO's app answered with an error (200). Open QUIBO on the Mac and try again."},
      {"no answer at all", "", false, notRunning},
      {"error object", LoopbackServer::response(200, R"({"error":{"code":-1,"message":"Nope."}})"), false, "Nope."},
  };
  for (const Case& c : cases) {
    LoopbackServer server([&](const std::string& received) -> std::optional<std::string> {
      if (!LoopbackServer::isComplete(received)) return std::nullopt;
      const json body = json::parse(LoopbackServer::body(received), nullptr, false);
      const std::string method = body.is_object() ? body.value("method", "") : "";
      if (method == "initialize") {
        if (c.noSession) return LoopbackServer::response(200, initialized.dump());
        return LoopbackServer::response(200, initialized.dump(), {{"mcp-session-id", "s-1"}});
      }
      if (method == "tools/call") return c.callAnswer;
      return LoopbackServer::response(202);
    });
    LiveProxy proxy(HTTPTransport::make(server.url()));
    const json result = proxy.call("quibo_live_tap", json::object(), std::nullopt);
    EXPECT_EQ(result, LiveProxy::toolResult(c.expected)) << c.name;
  }
}

TEST(LiveBridge, AnApplicationThatGoesSilentGivesTheNotRunningSentenceAfterTheIdleTimeout) {
  // It opens the session, then reads the call and never answers it.
  LoopbackServer server([](const std::string& received) -> std::optional<std::string> {
    if (!LoopbackServer::isComplete(received)) return std::nullopt;
    const json body = json::parse(LoopbackServer::body(received), nullptr, false);
    const std::string method = body.is_object() ? body.value("method", "") : "";
    if (method == "initialize") {
      return LoopbackServer::response(200, R"({"jsonrpc":"2.0","id":1,"result":{}})", {{"mcp-session-id", "s-1"}});
    }
    if (method == "tools/call") return std::nullopt;
    return LoopbackServer::response(202);
  });
  constexpr auto idle = std::chrono::milliseconds(500);
  LiveProxy proxy(HTTPTransport::make(server.url(), idle));
  const auto start = std::chrono::steady_clock::now();
  const json result = proxy.call("quibo_live_tap", json::object(), std::nullopt);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result, LiveProxy::toolResult(notRunning));
  EXPECT_GE(elapsed, idle);
  // The silence is looked at about once a second; a busy machine may add a
  // little.
  EXPECT_LT(elapsed, idle + std::chrono::seconds(2));
}

bool somethingListensOnTheEndpoint() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(47821);
  const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

TEST(LiveBridge, TheProgramWithoutTheDesktopApplicationSaysSoAtOnce) {
  if (somethingListensOnTheEndpoint()) GTEST_SKIP() << "something listens on 127.0.0.1:47821";
  Kestrel::TestSupport::TemporaryFolder home("live-bridge-program");
  Kestrel::TestSupport::QuiboMcpProgram program(home.path());
  // The reader gives up after its own wait, far shorter than the 70 s a
  // silent endpoint would take: a refused connection must answer at once.
  const json result = program.call("quibo_live_snapshot");
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(result, LiveProxy::toolResult(notRunning));
  EXPECT_EQ(program.exitStatus(), 0);
  EXPECT_EQ(program.everythingOnStandardError(), "");
}

}  // namespace
}  // namespace Kestrel::LiveBridgeTests
