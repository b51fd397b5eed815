/*
 * Exercises MCPHandler's JSON-RPC handling through MCPHarness, which wraps a handler over a ticket
 * store and can rebuild it with an MCPHandler::Setup of hooks and a session limit. Tests send raw
 * text or JSON values, compare whole replies, and then check the MCPActivity records the handler
 * reports, which take the forms Session, Tool, Refused and Failure. They cover parse and method
 * errors, fixed results, batch rules, escaping in output, protocol version choice, the exact
 * initialize result, client names and words, session eviction, tool dispatch, hook failures,
 * ticket resources, devices and concurrent use.
 */
#include "KestrelCore/MCP/MCPHandler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "KestrelCore/MCP/MCPPrompts.hpp"
#include "KestrelCore/MCP/ToolCatalogue.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::MCPHandlerTests {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

using TestSupport::MCPHarness;

class MCPHandlerTest : public ::testing::Test {
 protected:
  MCPHarness mcp_{"kestrel-mcp"};
};

// Expected replies are compared as JSON values, so key order is irrelevant here; only raw()
// comparisons check the exact text.
json errorReply(const json& id, int code, const std::string& message) {
  return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}
json resultReply(const json& id, const json& result) { return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}; }

// Used both for an empty batch and for one holding 17 requests.
const std::string batchSizeError = "Invalid Request: batches must hold 1 to 16 requests";

TEST_F(MCPHandlerTest, PingIsAnsweredCompactlyWithTheIdAsSent) {
  // raw() compares text: keys come out sorted, with no spaces.
  EXPECT_EQ(mcp_.raw(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), R"({"id":1,"jsonrpc":"2.0","result":{}})");

  // Every id kind comes back unchanged; "jsonrpc" is not looked at.
  for (const json& id : {json(1), json(-7), json("abc"), json(nullptr), json({{"k", 1}}), json::array({1})}) {
    // Ids of every JSON kind, null, object and array included, are echoed, and a request with no
    // "jsonrpc" member is still answered.
    EXPECT_EQ(mcp_.send({{"id", id}, {"method", "ping"}}), resultReply(id, json::object())) << id.dump();
  }
}

TEST_F(MCPHandlerTest, RequestsWithoutIdGetNoReplyAndHaveNoEffect) {
  // With no id each request is a notification: no reply comes back, even for initialize and
  // tools/call.
  for (const char* method : {"ping", "notifications/initialized", "no/such", "initialize", "tools/call"}) {
    EXPECT_EQ(mcp_.raw(json({{"jsonrpc", "2.0"}, {"method", method}, {"params", MCPHarness::named("Cursor")}}).dump()),
              std::nullopt)
        << method;
  }
  // Nothing runs, so no activity is recorded and no sessionless client name is stored.
  EXPECT_TRUE(mcp_.activities().empty());
  EXPECT_EQ(mcp_.handler().clientName(std::nullopt), std::nullopt);
  // The same notification with an id is an unknown method.
  EXPECT_EQ(mcp_.request(2, "notifications/initialized"),
            errorReply(2, -32601, "Method not found: notifications/initialized"));
}

TEST_F(MCPHandlerTest, ErrorCodesAndMessages) {
  // Non-object top-level values (number, string, null, true), empty or truncated input, invalid
  // UTF-8 and 5000 levels of nesting all get -32700 with a null id; a missing or non-string method
  // gives "Method not found: " with an empty name, and method names are case-sensitive.
  const struct {
    std::string bytes;
    json expected;
  } cases[] = {
      {"not json", errorReply(nullptr, -32700, "Parse error")},
      {"5", errorReply(nullptr, -32700, "Parse error")},
      {"\"ping\"", errorReply(nullptr, -32700, "Parse error")},
      {"null", errorReply(nullptr, -32700, "Parse error")},
      {"true", errorReply(nullptr, -32700, "Parse error")},
      {"", errorReply(nullptr, -32700, "Parse error")},
      {"{\"id\":1,\"method\":\"ping\"", errorReply(nullptr, -32700, "Parse error")},
      {"{\"id\":1,\"method\":\"\xff\"}", errorReply(nullptr, -32700, "Parse error")},
      {std::string(5000, '[') + std::string(5000, ']'), errorReply(nullptr, -32700, "Parse error")},
      {"[]", errorReply(nullptr, -32600, batchSizeError)},
      {R"({"id":3,"method":"foo"})", errorReply(3, -32601, "Method not found: foo")},
      {R"({"id":3,"method":"PING"})", errorReply(3, -32601, "Method not found: PING")},
      {R"({"id":3})", errorReply(3, -32601, "Method not found: ")},
      {R"({"id":3,"method":7})", errorReply(3, -32601, "Method not found: ")},
      {R"({"id":"r","method":"resources/read","params":{"uri":"quibo://ticket/nope"}})",
       errorReply("r", -32002, "Ticket not found")},
      {R"({"id":4,"method":"prompts/get","params":{"name":"nope"}})",
       errorReply(4, -32602, "Unknown prompt: nope")},
  };
  // Every case must produce a reply; messages show only the first 60 bytes so the deeply nested
  // input stays readable.
  for (const auto& c : cases) {
    const std::optional<std::string> reply = mcp_.raw(c.bytes);
    ASSERT_TRUE(reply) << c.bytes.substr(0, 60);
    EXPECT_EQ(json::parse(*reply), c.expected) << c.bytes.substr(0, 60);
  }
}

TEST_F(MCPHandlerTest, FixedResults) {
  const struct {
    std::string method;
    json result;
  } cases[] = {
      {"ping", json::object()},
      {"tools/list", {{"tools", ToolCatalogue::toolList("quibo")}}},
      {"resources/templates/list", {{"resourceTemplates", json::array()}}},
      {"resources/subscribe", json::object()},
      {"resources/unsubscribe", json::object()},
      {"logging/setLevel", json::object()},
      {"completion/complete", {{"completion", {{"values", json::array()}, {"hasMore", false}}}}},
      {"prompts/list", {{"prompts", MCPPrompts::promptList("quibo")}}},
      {"quibo/devices", {{"devices", json::array()}}},
      {"resources/list", {{"resources", json::array()}}},
  };
  for (const auto& c : cases) {
    // Params of any kind are ignored by these methods.
    EXPECT_EQ(mcp_.request(9, c.method, {{"level", "debug"}, {"cursor", "x"}}), resultReply(9, c.result)) << c.method;
    // A params value that is a string rather than an object is accepted too.
    EXPECT_EQ(mcp_.send({{"id", 9}, {"method", c.method}, {"params", "junk"}}), resultReply(9, c.result)) << c.method;
  }
  // None of these methods records an activity.
  EXPECT_TRUE(mcp_.activities().empty());
}

TEST_F(MCPHandlerTest, UnknownMethodIsReportedAsRefused) {
  mcp_.request(1, "foo/bar");
  // An unknown method is reported as Refused with code -32601 and no name.
  EXPECT_EQ(mcp_.activities(), (std::vector<MCPActivity>{{MCPActivity::Refused{-32601, std::nullopt}}}));
}

// 16 requests is the largest batch accepted; replies come back as an array in request order.
TEST_F(MCPHandlerTest, Batches) {
  json sixteen = json::array();
  for (int i = 0; i < 16; ++i) sixteen.push_back({{"jsonrpc", "2.0"}, {"id", i}, {"method", "ping"}});
  json expected = json::array();
  for (int i = 0; i < 16; ++i) expected.push_back(resultReply(i, json::object()));
  EXPECT_EQ(mcp_.send(sixteen), expected);

  json seventeen = sixteen;
  seventeen.push_back({{"id", 16}, {"method", "ping"}});
  // A 17th request refuses the whole batch with one non-array error whose id is null.
  EXPECT_EQ(mcp_.send(seventeen), errorReply(nullptr, -32600, batchSizeError));

  const json ping7 = {{"id", 7}, {"method", "ping"}};
  // A non-object member gets its own Invalid Request entry with a null id, and the other members
  // still run.
  EXPECT_EQ(mcp_.send(json::array({1, ping7})),
            json::array({errorReply(nullptr, -32600, "Invalid Request"), resultReply(7, json::object())}));
  EXPECT_EQ(mcp_.send(json::array({ping7})), json::array({resultReply(7, json::object())}));

  // Requests without an id are left out; with none left there is no reply.
  EXPECT_EQ(mcp_.send(json::array({json{{"method", "ping"}}, ping7})), json::array({resultReply(7, json::object())}));
  EXPECT_EQ(mcp_.raw(R"([{"jsonrpc":"2.0","method":"notifications/initialized"},{"method":"ping"}])"), std::nullopt);
}

// If any member's params name holds "_live_", as every name in these cases does, the whole batch
// is refused before any member runs, whatever the method.
TEST_F(MCPHandlerTest, BatchNamingALiveToolRunsNothing) {
  const json liveError = errorReply(nullptr, -32600, "Invalid Request: live tools can't be batched");
  const json init = {{"id", 1}, {"method", "initialize"}, {"params", MCPHarness::named("Cursor")}};
  const json liveCall = {{"id", 2}, {"method", "tools/call"}, {"params", {{"name", "quibo_live_tap"}}}};
  // The rule looks at the name whatever the method, and skips non-objects.
  const json liveNamed = {{"id", 3}, {"method", "ping"}, {"params", {{"name", "x_live_y"}}}};
  // This member has no id, and it still causes the refusal.
  const json livePrompt = {{"method", "prompts/get"}, {"params", {{"name", "my_live_prompt"}}}};
  for (const json& batch : {json::array({init, liveCall}), json::array({init, 5, liveNamed}),
                            json::array({livePrompt, init})}) {
    EXPECT_EQ(mcp_.send(batch), liveError) << batch.dump();
  }
  // The initialize in the refused batches never ran, so no client name was kept and no Session was
  // reported.
  EXPECT_EQ(mcp_.handler().clientName(std::nullopt), std::nullopt);
  EXPECT_TRUE(mcp_.activities().empty());

  // A live tool on its own is not refused by the envelope.
  EXPECT_TRUE(mcp_.request(4, "tools/call", {{"name", "quibo_live_tap"}}).contains("result"));
}

TEST_F(MCPHandlerTest, SlashesArePlainInSingleRepliesAndEscapedInBatches) {
  const json ping = {{"id", "a/b"}, {"method", "ping"}};
  EXPECT_EQ(mcp_.raw(ping.dump()), R"({"id":"a/b","jsonrpc":"2.0","result":{}})");
  // The same reply escapes "/" as "\/" when it is part of a batch reply.
  EXPECT_EQ(mcp_.raw(json::array({ping}).dump()), R"([{"id":"a\/b","jsonrpc":"2.0","result":{}}])");

  // Errors outside a batch reply are single replies too.
  const std::optional<std::string> live =
      mcp_.raw(json::array({{{"id", 1}, {"method", "tools/call"}, {"params", {{"name", "a/b_live_c"}}}}}).dump());
  // A batch refused as a whole is answered with a single error object, so its "/" is not escaped.
  ASSERT_TRUE(live);
  EXPECT_EQ(live->find("\\/"), std::string::npos);
  EXPECT_NE(live->find("can't"), std::string::npos);

  // Text outside ASCII stays UTF-8, and a reply never holds a raw line feed.
  const std::optional<std::string> named = mcp_.raw(R"({"id":"é\n/","method":"ping"})");
  ASSERT_TRUE(named);
  // The line feed in the id returns as the two-character escape, and the accented letter stays as
  // raw UTF-8 bytes.
  EXPECT_EQ(*named, "{\"id\":\"é\\n/\",\"jsonrpc\":\"2.0\",\"result\":{}}");
}

TEST_F(MCPHandlerTest, ProtocolVersionNegotiation) {
  const struct {
    json asked;
    std::string answered;
  } cases[] = {
      {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
      {"2024-11-05", "2024-11-05"}, {"1999-01-01", "2025-11-25"}, {"", "2025-11-25"},
      {20250618, "2025-11-25"},     {nullptr, "2025-11-25"},
  };
  // Listed versions are answered as asked; an unknown string, an empty string, a number or null
  // all get the same default, which is also the answer when protocolVersion is absent.
  for (const auto& c : cases) {
    EXPECT_EQ(mcp_.initialize({{"protocolVersion", c.asked}}).at("result").at("protocolVersion"), c.answered)
        << c.asked.dump();
  }
  EXPECT_EQ(mcp_.initialize(json::object()).at("result").at("protocolVersion"), "2025-11-25");
}

TEST_F(MCPHandlerTest, InitializeResultIsExact) {
  const json expected = {
      {"protocolVersion", "2025-06-18"},
      {"capabilities",
       {{"tools", {{"listChanged", false}}},
        {"resources", {{"listChanged", false}}},
        {"prompts", {{"listChanged", false}}}}},
      {"serverInfo", {{"name", "quibo-mcp"}, {"version", "1.2.3"}}},
      {"instructions",
       "Tickets come from the developer circling UI problems in their running app. Start with "
       "quibo_latest_ticket. Each ticket names the exact file and line when known. Fetch more only when needed: "
       "quibo_get_marks for each circle, quibo_get_ui_tree / find_elements / get_element to reason about layout by "
       "element id, console, network, timeline or frames for behavior. If live control is allowed, quibo_live_* "
       "tools let you reproduce and verify a fix in the running app; the developer is asked once on their Mac the "
       "first time (when a live tool says it is waiting, call it again in a few seconds) and can stop you at any "
       "time by touching the phone, after which you stop sending live commands. Clips the developer makes by "
       "shaking the phone or by voice wait in Clip Review on their Mac until they press Send, and are tickets only "
       "after that; quibo_list_tickets and quibo_latest_ticket say when one is waiting. Call quibo_mark_done when "
       "finished. The prompts quibo and quibo_ticket load a ticket as a ready-made message (slash commands in "
       "clients that list MCP prompts)."},
  };
  // The whole result is compared, including serverInfo from the harness and listChanged false for
  // tools, resources and prompts.
  EXPECT_EQ(mcp_.initialize({{"protocolVersion", "2025-06-18"}, {"capabilities", json::object()}}),
            resultReply(1, expected));

  // The prefix goes between every two fixed texts, nine times.
  MCPHandler other(mcp_.store(), "n", "v", "zz");
  const json reply = json::parse(*other.handle(R"({"id":1,"method":"initialize"})", std::nullopt));
  const std::string text = reply.at("result").at("instructions");
  std::size_t count = 0;
  // Counts non-overlapping matches by resuming two characters past each one.
  for (std::size_t at = text.find("zz"); at != std::string::npos; at = text.find("zz", at + 2)) ++count;
  EXPECT_EQ(count, 9u);
  EXPECT_NE(text.find("The prompts zz and zz_ticket load"), std::string::npos);
}

TEST(MCPActivityTest, ClientWords) {
  const struct {
    const char* name;
    const char* word;
  } cases[] = {
      {"Claude Code", "claude_code"},
      {"claude-code", "claude_code"},
      {"claude-ai", "claude_desktop"},
      {"Claude Desktop", "claude_desktop"},
      {"CLAUDE", "claude_desktop"},
      {"codex-mcp-client", "codex"},
      {"Cursor", "cursor"},
      {"Visual Studio Code", "vscode"},
      {"vscode-insiders", "vscode"},
      {"VS Code", "vscode"},
      {"Windsurf", "windsurf"},
      {"Zed", "zed"},
      {"Qwen Code", "qwen_code"},
      {"OpenCode", "opencode"},
      {"goose", "goose"},
      {"LM Studio", "lm_studio"},
      {"lmstudio", "lm_studio"},
      {"gemini-cli-mcp-client", "gemini"},
      {"Cursor with Claude", "claude_desktop"},
      {"", "other"},
      {"my-agent", "other"},
  };
  // clientWord maps a free-form client name to a fixed word, ignoring case and separators as these
  // cases show; a name mentioning two known clients maps to one of them, and an empty or unknown
  // name gives "other".
  for (const auto& c : cases) EXPECT_EQ(MCPActivity::clientWord(c.name), c.word) << c.name;
}

TEST_F(MCPHandlerTest, ClientNameIsKeptCutAndReported) {
  mcp_.initialize(MCPHarness::named("Claude Code"));
  // Without a session the name is kept under the sessionless key, and each named initialize
  // reports a Session with the client word.
  EXPECT_EQ(mcp_.handler().clientName(std::nullopt), "Claude Code");
  EXPECT_EQ(mcp_.activities(), (std::vector<MCPActivity>{{MCPActivity::Session{"claude_code"}}}));

  // Cut at 60 user-perceived characters; the word comes from the whole name.
  std::string accented;
  for (int i = 0; i < 70; ++i) accented += "e\u0301";
  const std::string longName = accented + " OpenCode";
  mcp_.initialize(MCPHarness::named(longName));
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "e\u0301";
  EXPECT_EQ(mcp_.handler().clientName(std::nullopt), sixty);
  EXPECT_EQ(mcp_.activities().back(), (MCPActivity{MCPActivity::Session{"opencode"}}));

  // Sessions keep their own names; a missing or mistyped name records nothing.
  mcp_.initialize(MCPHarness::named("Cursor"), "s1");
  EXPECT_EQ(mcp_.handler().clientName("s1"), "Cursor");
  EXPECT_EQ(mcp_.handler().clientName(std::nullopt), sixty);
  const std::size_t reported = mcp_.activities().size();
  // A non-string name or a non-object clientInfo stores nothing for s2 and reports no activity.
  mcp_.initialize({{"clientInfo", {{"name", 5}}}}, "s2");
  mcp_.initialize({{"clientInfo", "Cursor"}}, "s2");
  EXPECT_EQ(mcp_.handler().clientName("s2"), std::nullopt);
  EXPECT_EQ(mcp_.activities().size(), reported);
}

TEST_F(MCPHandlerTest, SessionsBeyondTheLimitAreEvicted) {
  // With limit 2, initializing s3 evicts s1, the least recently initialized, and with it s1's
  // client name.
  mcp_.rebuild({.sessionLimit = 2});
  mcp_.initialize(MCPHarness::named("A"), "s1");
  mcp_.initialize(MCPHarness::named("B"), "s2");
  mcp_.initialize(MCPHarness::named("C"), "s3");
  EXPECT_FALSE(mcp_.handler().hasOpenSession("s1"));
  EXPECT_EQ(mcp_.handler().clientName("s1"), std::nullopt);
  EXPECT_EQ(mcp_.handler().clientName("s2"), "B");
  EXPECT_EQ(mcp_.handler().openSessionCount(), 2u);

  // A session initialized again is the most recent one.
  mcp_.initialize(MCPHarness::named("B2"), "s2");
  // s2 was renewed by being initialized again, so s4 evicts s3 instead.
  mcp_.initialize(MCPHarness::named("D"), "s4");
  EXPECT_FALSE(mcp_.handler().hasOpenSession("s3"));
  EXPECT_TRUE(mcp_.handler().hasOpenSession("s2"));
  EXPECT_EQ(mcp_.handler().clientName("s2"), "B2");

  // Ending a session drops it and its name; ending an unknown id has no effect, leaving only s4.
  mcp_.handler().endSession("s2");
  EXPECT_FALSE(mcp_.handler().hasOpenSession("s2"));
  EXPECT_EQ(mcp_.handler().clientName("s2"), std::nullopt);
  mcp_.handler().endSession("never-seen");
  EXPECT_EQ(mcp_.handler().openSessionCount(), 1u);

  // A limit below 1 counts as 1: only the newest session stays.
  mcp_.rebuild({.sessionLimit = 0});
  // Under the limit of 1 forced by 0, s6 evicts s5.
  mcp_.initialize(MCPHarness::named("E"), "s5");
  mcp_.initialize(MCPHarness::named("F"), "s6");
  EXPECT_EQ(mcp_.handler().openSessionCount(), 1u);
  EXPECT_TRUE(mcp_.handler().hasOpenSession("s6"));
  EXPECT_EQ(mcp_.handler().clientName("s5"), std::nullopt);

  // Without a session nothing is registered.
  mcp_.initialize(MCPHarness::named("G"));
  // A sessionless initialize leaves the open-session count unchanged.
  EXPECT_EQ(mcp_.handler().openSessionCount(), 1u);
}

TEST_F(MCPHandlerTest, ToolCallsAnswerWithAToolResultAndReport) {
  // An unknown tool is answered with a tool result marked isError, not with a JSON-RPC error.
  const json reply = mcp_.request(5, "tools/call", {{"name", "nope"}, {"arguments", {{"a", 1}}}});
  // With no ticket at all, an unknown tool gets the no-tickets error.
  EXPECT_EQ(reply, resultReply(5, {{"content", json::array({{{"type", "text"},
                                                              {"text",
                                                               "No tickets yet. Ask the developer to circle something "
                                                               "in their app."}}})},
                                   {"isError", true}}));
  ASSERT_EQ(mcp_.activities().size(), 1u);
  // The duration varies between runs, so it is checked to be non-negative and then zeroed before
  // the record is compared.
  auto tool = std::get<MCPActivity::Tool>(mcp_.activities()[0].value);
  EXPECT_GE(tool.milliseconds, 0);
  tool.milliseconds = 0;
  // Reported as name "other", ok false, and no client word, because no session was given.
  EXPECT_EQ(tool, (MCPActivity::Tool{"other", false, 0, std::nullopt}));

  // Known tool names are reported as such, with the session's client word.
  mcp_.initialize(MCPHarness::named("Zed Editor"), "s");
  // Named in the catalogue, so the record keeps the tool's own name; without a session it has no
  // client word.
  mcp_.request(6, "tools/call", {{"name", "quibo_list_tickets"}});
  // A non-string name and string arguments still produce a Tool record, named "other", with the
  // word from session s.
  mcp_.send({{"id", 7}, {"method", "tools/call"}, {"params", {{"name", 3}, {"arguments", "x"}}}}, "s");
  const std::vector<MCPActivity> all = mcp_.activities();
  // One Tool, the Session from initialize, then two more Tools, so the records under test sit at
  // indexes 2 and 3.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(std::get<MCPActivity::Tool>(all[2].value).name, "quibo_list_tickets");
  EXPECT_EQ(std::get<MCPActivity::Tool>(all[2].value).client, std::nullopt);
  EXPECT_EQ(std::get<MCPActivity::Tool>(all[3].value).name, "other");
  EXPECT_EQ(std::get<MCPActivity::Tool>(all[3].value).client, "zed");
}

TEST_F(MCPHandlerTest, EveryCatalogueToolIsAnsweredByItsOwnFunction) {
  // With a saved ticket, each prefixed catalogue name is called and must reach its own function:
  // neither the unknown-tool text nor the internal-error text may appear.
  mcp_.save(TestSupport::sampleTicket("20250304-050607-K7QZ"));
  for (const std::string_view suffix : ToolCatalogue::suffixes()) {
    const std::string text = TestSupport::toolText(mcp_.call("quibo_" + std::string(suffix)));
    EXPECT_EQ(text.find("Unknown tool"), std::string::npos) << suffix;
    EXPECT_EQ(text.find("internal error"), std::string::npos) << suffix;
  }
}

TEST_F(MCPHandlerTest, UnforeseenFailuresReachTheHostAndNeverReadAsAMissingTicket) {
  mcp_.save(TestSupport::sampleTicket("20250304-050607-K7QZ"));
  const json answer = {{"content", json::array({{{"type", "text"},
                                                 {"text",
                                                  "QUIBO couldn't answer this call because of an internal error. Try "
                                                  "again; if it keeps failing, tell the developer."}}})},
                       {"isError", true}};
  struct Case {
    std::string tool;
    MCPHandler::Setup setup;
    std::string cause;
  };
  // Each hook throws inside a tool call; a thrown value that is not an exception object (42) is
  // reported with a fixed phrase instead of a message.
  const Case cases[] = {
      {"quibo_latest_ticket",
       {.pendingClips = []() -> std::vector<Date> { throw std::runtime_error("clip database is locked"); }},
       "clip database is locked"},
      {"quibo_mark_done",
       {.onMarkDone = [](const std::string&,
                         const std::optional<std::string>&) { throw std::logic_error("no receipt"); }},
       "no receipt"},
      {"quibo_get_device",
       {.liveDevices = []() -> std::vector<LiveDevice> { throw 42; }},
       "an exception of an unknown type"},
      // A name the catalogue does not know is reported as "other".
      {"list_tickets",
       {.pendingClips = []() -> std::vector<Date> { throw std::runtime_error("clip database is locked"); }},
       "clip database is locked"},
  };
  for (const Case& c : cases) {
    // Rebuilding swaps in the failing hook while the saved ticket stays in the store.
    mcp_.rebuild(c.setup);
    const std::size_t before = mcp_.activities().size();
    // Every failure gets the same fixed tool result, never the no-tickets text.
    EXPECT_EQ(mcp_.call(c.tool), answer) << c.tool;
    std::vector<MCPActivity> reported = mcp_.activities();
    // Drops the records from earlier cases, leaving exactly a Failure followed by a failed Tool.
    reported.erase(reported.begin(), reported.begin() + static_cast<std::ptrdiff_t>(before));
    ASSERT_EQ(reported.size(), 2u) << c.tool;
    // Names without the prefix are reported as "other".
    const std::string name = c.tool.starts_with("quibo_") ? c.tool : "other";
    EXPECT_EQ(reported[0], (MCPActivity{MCPActivity::Failure{name, c.cause}})) << c.tool;
    EXPECT_FALSE(std::get<MCPActivity::Tool>(reported[1].value).ok) << c.tool;
  }
  // What the store did before the hook failed stays done.
  EXPECT_TRUE(mcp_.store().isDone("20250304-050607-K7QZ"));
}

TEST_F(MCPHandlerTest, AHookFailingOutsideAToolCallStillAnswersTheRequest) {
  // Both hooks fail outside a tool call: quibo/devices uses liveDevices and prompts/get uses
  // pendingClips.
  mcp_.rebuild({.liveDevices = []() -> std::vector<LiveDevice> { throw std::runtime_error("no phones table"); },
                .pendingClips = []() -> std::vector<Date> { throw 7; }});
  const json internalError = {{"code", -32603}, {"message", "Internal error"}};
  const struct {
    std::string method;
    json params;
    std::string cause;
  } cases[] = {
      {"quibo/devices", json::object(), "no phones table"},
      {"prompts/get", {{"name", "quibo"}}, "an exception of an unknown type"},
  };
  for (const auto& c : cases) {
    const std::size_t before = mcp_.activities().size();
    const json reply = mcp_.request(5, c.method, c.params);
    // The answer is a JSON-RPC -32603 error with the request's id, and the latest record is a
    // Failure naming the method and the cause.
    EXPECT_EQ(reply.value("error", json()), internalError) << c.method;
    EXPECT_EQ(reply.value("id", json()), 5) << c.method;
    ASSERT_GT(mcp_.activities().size(), before) << c.method;
    EXPECT_EQ(mcp_.activities().back(), (MCPActivity{MCPActivity::Failure{c.method, c.cause}})) << c.method;
  }
}

TEST_F(MCPHandlerTest, PromptsGetReportsSuccessAndFailure) {
  // pendingClips returns one clip so the prompt can be built; the success and the refusal each
  // leave one record.
  mcp_.rebuild({.pendingClips = [] { return std::vector<Date>{Date::now()}; }});
  EXPECT_TRUE(mcp_.request(1, "prompts/get", {{"name", "quibo"}}).contains("result"));
  EXPECT_TRUE(mcp_.request(2, "prompts/get", {{"name", "nope"}}).contains("error"));
  EXPECT_EQ(mcp_.activities(), (std::vector<MCPActivity>{{MCPActivity::Tool{"prompt_quibo", true, 0, std::nullopt}},
                                                    {MCPActivity::Refused{-32602, "prompt_quibo"}}}));
}

TEST_F(MCPHandlerTest, ResourcesServeTickets) {
  const std::string id = "20250304-050607-K7QZ";
  mcp_.save(TestSupport::sampleTicket(id));
  const std::string summary = mcp_.store().summary(id);
  ASSERT_FALSE(summary.empty());

  // A ticket is found from its bare id or from a URI ending in it; the reply echoes the URI and
  // gives the store's summary as markdown.
  for (const std::string& uri : {"quibo://ticket/" + id, "file:///elsewhere/" + id, id}) {
    EXPECT_EQ(mcp_.request(1, "resources/read", {{"uri", uri}}),
              resultReply(1, {{"contents", json::array({{{"uri", uri}, {"mimeType", "text/markdown"},
                                                         {"text", summary}}})}}))
        << uri;
  }
  // An empty id, "..", a name that is not a ticket, a non-string uri and a missing uri all give
  // -32002.
  for (const json& params : {json{{"uri", "quibo://ticket/"}}, json{{"uri", "quibo://ticket/.."}},
                             json{{"uri", "quibo://ticket/latest"}}, json{{"uri", 5}}, json::object()}) {
    EXPECT_EQ(mcp_.request(2, "resources/read", params), errorReply(2, -32002, "Ticket not found")) << params.dump();
  }

  // The list names each ticket by id with its ticket URI.
  EXPECT_EQ(mcp_.request(3, "resources/list"),
            resultReply(3, {{"resources", json::array({{{"uri", "quibo://ticket/" + id},
                                                        {"name", id},
                                                        {"mimeType", "text/markdown"}}})}}));
}

TEST_F(MCPHandlerTest, ResourcesListHoldsTheTwentyNewest) {
  // Directories are enough for the listing; the zero-padded index makes each name sort by its
  // counter.
  for (int i = 0; i < 25; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "20250101-0000%02d-AAAA", i);
    fs::create_directories(mcp_.tickets() / name);
  }
  const json resources = mcp_.request(1, "resources/list").at("result").at("resources");
  // Only the 20 newest are listed, newest first, so indexes 24 down to 5.
  ASSERT_EQ(resources.size(), 20u);
  EXPECT_EQ(resources.front().at("name"), "20250101-000024-AAAA");
  EXPECT_EQ(resources.back().at("name"), "20250101-000005-AAAA");
}

TEST_F(MCPHandlerTest, DevicesComeFromTheHook) {
  // Without a liveDevices hook the list is empty.
  EXPECT_EQ(mcp_.request(1, "quibo/devices"), resultReply(1, {{"devices", json::array()}}));
  LiveDevice pixel;
  pixel.id = "9f8e7d6c";
  pixel.name = "Pixel 8";
  pixel.app = "Notes";
  LiveDevice phone = pixel;
  phone.id = "1a2b3c4d";
  phone.appID = "com.example.shop";
  mcp_.rebuild({.liveDevices = [&] { return std::vector<LiveDevice>{pixel, phone}; }});
  // With the hook, each device's json() is listed in the order the hook returns them.
  EXPECT_EQ(mcp_.request(1, "quibo/devices"), resultReply(1, {{"devices", json::array({pixel.json(), phone.json()})}}));
}

TEST_F(MCPHandlerTest, UnwritableReplyIsDroppedWhole) {
  // NaN can't be written as JSON, so the live tool's reply can't be serialized.
  mcp_.rebuild({.forwardLive = [](const std::string&, const json&, const std::optional<std::string>&) {
    return json{{"content", json::array({std::nan("")})}};
  }});
  const std::string call = R"({"id":2,"method":"tools/call","params":{"name":"quibo_live_tap"}})";
  // The handler then returns nothing at all, not a partial reply.
  EXPECT_EQ(mcp_.raw(call), std::nullopt);
}

// Eight threads each run 60 rounds of initialize, tool call and batched pair against shared
// sessions, with a limit of 8 sessions.
TEST_F(MCPHandlerTest, ConcurrentRequestsShareStateSafely) {
  mcp_.rebuild({.sessionLimit = 8});
  std::atomic<int> missing{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        // (t * 60 + i) % 20 spreads the rounds over s0 to s19, so threads use the same sessions at
        // once.
        const std::string session = "s" + std::to_string((t * 60 + i) % 20);
        const json init = {{"id", i}, {"method", "initialize"}, {"params", MCPHarness::named("Cursor " + session)}};
        const json call = {{"id", i}, {"method", "tools/call"}, {"params", {{"name", "quibo_get_ticket"}}}};
        if (!mcp_.handler().handle(init.dump(), session)) ++missing;
        if (!mcp_.handler().handle(call.dump(), session)) ++missing;
        if (!mcp_.handler().handle(json::array({init, call}).dump(), std::nullopt)) ++missing;
        // Every tenth round ends the session while other threads may still be using it.
        if (i % 10 == 0) mcp_.handler().endSession(session);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Every handle call, batches included, must return a reply.
  EXPECT_EQ(missing.load(), 0);
  EXPECT_LE(mcp_.handler().openSessionCount(), 8u);
  // Each round leaves four records: a Session and a Tool alone, then the same two from the batch,
  // giving 8 × 60 × 4 = 1920.
  EXPECT_EQ(mcp_.activities().size(), 8u * 60u * 4u);
}

}  // namespace
}  // namespace Kestrel::MCPHandlerTests
