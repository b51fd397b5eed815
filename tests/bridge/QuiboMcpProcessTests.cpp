// The built quibo-mcp program, driven as an agent drives it: a process with
// pipes on its standard input and output and a temporary home folder.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "KestrelCore/MCP/ToolCatalogue.hpp"
#include "TestSupport/MCPHarness.hpp"
#include "TestSupport/QuiboMcpProgram.hpp"

namespace Kestrel::QuiboMcpProcessTests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Program = Kestrel::TestSupport::QuiboMcpProgram;

json request(json id, std::string method, json params = nullptr) {
  json message = {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}};
  if (!params.is_null()) message["params"] = std::move(params);
  return message;
}

class QuiboMcpProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    mcp_.save(Kestrel::TestSupport::sampleTicket("20250304-050607-K7QZ", "The pay button does nothing"));
  }

  Kestrel::TestSupport::MCPHarness mcp_{"quibo-mcp-home"};
  const fs::path home_ = mcp_.home();
};

TEST_F(QuiboMcpProcess, HandshakeInEveryVersion) {
  Program program(home_);
  const std::pair<const char*, const char*> versions[] = {{"2025-11-25", "2025-11-25"},
                                                          {"2025-06-18", "2025-06-18"},
                                                          {"2025-03-26", "2025-03-26"},
                                                          {"2024-11-05", "2024-11-05"},
                                                          {"1999-01-01", "2025-11-25"}};
  int id = 0;
  for (const auto& [asked, chosen] : versions) {
    program.sendLine(request(++id, "initialize",
                             {{"protocolVersion", asked},
                              {"capabilities", json::object()},
                              {"clientInfo", {{"name", "claude-code"}, {"version", "1.0"}}}}));
    const json reply = program.reply();
    EXPECT_EQ(reply["id"], id);
    EXPECT_EQ(reply["result"]["protocolVersion"], chosen) << asked;
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "quibo");
    EXPECT_EQ(reply["result"]["serverInfo"]["version"], "unknown");
  }
  EXPECT_EQ(program.exitStatus(), 0);
  EXPECT_EQ(program.everythingOnStandardError(), "");
}

TEST_F(QuiboMcpProcess, MethodsListsAndResources) {
  Program program(home_);
  program.sendLine(request(1, "ping"));
  EXPECT_EQ(program.reply(), json({{"jsonrpc", "2.0"}, {"id", 1}, {"result", json::object()}}));

  program.sendLine(request(2, "tools/list"));
  const json tools = program.reply()["result"]["tools"];
  EXPECT_EQ(tools, ToolCatalogue::toolList("quibo"));
  EXPECT_EQ(tools.size(), 20u);

  program.sendLine(request(3, "prompts/list"));
  EXPECT_EQ(program.reply()["result"]["prompts"].size(), 2u);
  program.sendLine(request(4, "prompts/get", {{"name", "quibo_ticket"}, {"arguments", json::object()}}));
  EXPECT_TRUE(program.reply()["result"].contains("messages"));

  program.sendLine(request(5, "resources/list"));
  const json resources = program.reply()["result"]["resources"];
  ASSERT_FALSE(resources.empty());
  EXPECT_EQ(resources[0]["uri"], "quibo://ticket/20250304-050607-K7QZ");
  program.sendLine(request(6, "resources/read", {{"uri", "quibo://ticket/20250304-050607-K7QZ"}}));
  const std::string text = program.reply()["result"]["contents"][0]["text"];
  EXPECT_NE(text.find("The pay button does nothing"), std::string::npos);

  // A folder name that is not UTF-8 still gives a reply, with U+FFFD for it.
  fs::create_directories(home_ / "QUIBO" / "tickets" / "zz\xff");
  program.sendLine(request(7, "resources/list"));
  const auto line = program.readLine();
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->find("zz\uFFFD"), std::string::npos);
  EXPECT_TRUE(json::accept(*line));
  EXPECT_EQ(program.exitStatus(), 0);
}

TEST_F(QuiboMcpProcess, ErrorsNotificationsAndBatches) {
  Program program(home_);
  const struct {
    std::string line;
    int code;
  } errors[] = {
      {"this is not json", -32700},
      {"5", -32700},
      {"[]", -32600},
      {R"({"jsonrpc":"2.0","id":7,"method":"no/such/method"})", -32601},
      {R"([1])", -32600},
  };
  for (const auto& e : errors) {
    program.send(e.line + "\n");
    const json reply = program.reply();
    const json error = reply.is_array() ? reply[0]["error"] : reply["error"];
    EXPECT_EQ(error["code"], e.code) << e.line;
  }
  // A notification is neither answered nor run: the ping's reply comes next.
  program.sendLine({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
  program.send(R"([{"jsonrpc":"2.0","method":"notifications/initialized"}])" "\n");
  program.sendLine(request(8, "ping"));
  EXPECT_EQ(program.reply()["id"], 8);

  program.send(R"([{"jsonrpc":"2.0","id":9,"method":"ping"},{"jsonrpc":"2.0","id":10,"method":"ping"}])" "\n");
  const json batch = program.reply();
  ASSERT_TRUE(batch.is_array());
  EXPECT_EQ(batch.size(), 2u);
  EXPECT_EQ(program.exitStatus(), 0);
  EXPECT_EQ(program.restOfOutput(), "");
}

TEST_F(QuiboMcpProcess, FramingAcrossWritesAndLineEndings) {
  Program program(home_);
  program.send(request(1, "ping").dump() + "\r\n");
  EXPECT_EQ(program.reply()["id"], 1);
  program.send("\n   \n\t \r\n");  // blank lines: nothing
  // One byte at a time, with multi-byte characters inside.
  const std::string slow = request(2, "caf\u00e9/\U0001F600").dump() + "\n";
  for (char c : slow) program.send(std::string(1, c));
  const json reply = program.reply();
  EXPECT_EQ(reply["id"], 2);
  EXPECT_EQ(reply["error"]["message"], "Method not found: caf\u00e9/\U0001F600");

  // Many requests at once: every one is answered, matched by id.
  std::string burst;
  for (int id = 100; id < 150; ++id) burst += request(id, "ping").dump() + "\n";
  program.send(burst);
  std::set<int> answered;
  for (int i = 0; i < 50; ++i) answered.insert(program.reply()["id"].get<int>());
  EXPECT_EQ(answered.size(), 50u);
  EXPECT_EQ(*answered.begin(), 100);

  // Text after the last line feed at the end of input is never handled.
  program.send(request(3, "ping").dump());
  EXPECT_EQ(program.exitStatus(), 0);
  EXPECT_EQ(program.restOfOutput(), "");
  EXPECT_EQ(program.everythingOnStandardError(), "");
}

TEST_F(QuiboMcpProcess, BadInputIsAnsweredAndNeverStopsTheProgram) {
  Program program(home_);
  // Newer clients probe before initialize; the program answers and goes on.
  program.sendLine(request(1, "server/discover"));
  const json probe = program.reply();
  EXPECT_EQ(probe["error"]["code"], -32601);
  EXPECT_EQ(probe["error"]["message"], "Method not found: server/discover");
  // A line longer than the framer keeps is answered as unreadable input.
  program.send(std::string(65 << 20, 'x') + "\n");
  EXPECT_EQ(program.reply(), json({{"jsonrpc", "2.0"}, {"id", nullptr}, {"error", {{"code", -32700}, {"message", "Parse error"}}}}));
  // Invalid UTF-8 inside a request still gets a valid UTF-8 answer.
  program.send("{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\xff\"}\n");
  EXPECT_EQ(program.reply()["error"]["code"], -32700);
  program.sendLine(request(3, "ping"));
  EXPECT_EQ(program.reply()["id"], 3);
  EXPECT_EQ(program.exitStatus(), 0);
  EXPECT_EQ(program.everythingOnStandardError(), "");
}

TEST_F(QuiboMcpProcess, AClosedStandardOutputEndsTheProgramCleanly) {
  Program program(home_);
  program.closeOutput();
  for (int id = 0; id < 50; ++id) program.sendLine(request(id, "tools/list"));
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(program.exitStatus(), 0);
  // Ends in well under a second; the bound only tells a hang from a machine
  // loaded by other builds, which has taken more than 5 s.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::minutes(1));
}

}  // namespace
}  // namespace Kestrel::QuiboMcpProcessTests
