#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <thread>

#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace kestrel::LiveToolsTests {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string liveOff =
    "Live control is off. The developer can allow it in QUIBO \u203A Settings \u203A Agents \u203A Let agents "
    "control the app.";
const std::string noAppSentence =
    "No phone with the app is connected to QUIBO. Open the Debug app on the device (it must be running QUIBO's "
    "helper) and call this tool again.";

LiveDevice phone(std::string id, std::string name, std::string app, std::optional<std::string> appID) {
  LiveDevice device;
  device.id = id;
  device.connection = "conn-" + id;
  device.name = std::move(name);
  device.app = std::move(app);
  device.appID = std::move(appID);
  device.kind = "ios";
  device.os = "iOS 18.2";
  device.route = "wifi";
  return device;
}

const LiveDevice shopPhone = phone("1a2b3c4d", "Test iPhone", "Shop", "com.example.shop");
const LiveDevice notesPhone = phone("9f8e7d6c", "Other iPhone", "Notes", "com.example.notes");

class LiveToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_ = std::make_unique<TicketStore>(root_, TicketRenderer::make("QUIBO", "quibo"));
    handler_ = std::make_unique<MCPHandler>(*store_, "quibo-mcp", "1.0", "quibo");
    handler_->onActivity = [this](const MCPActivity& activity) {
      std::lock_guard guard(lock_);
      if (auto* target = std::get_if<MCPActivity::LiveTarget>(&activity.value)) targetWords_.push_back(target->how);
    };
  }

  // A live hook that records each command and answers `reply` with its id.
  void answerWith(std::optional<LiveResult> reply) {
    handler_->setLive([this, reply](const LiveCommand& command) -> std::optional<LiveResult> {
      std::lock_guard guard(lock_);
      commands_.push_back(command);
      if (!reply) return std::nullopt;
      LiveResult result = *reply;
      result.id = command.id;
      return result;
    });
  }
  json call(const std::string& name, json arguments = json::object(),
            const std::optional<std::string>& session = std::nullopt) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "tools/call"},
                          {"params", {{"name", name}, {"arguments", std::move(arguments)}}}};
    return json::parse(*handler_->handle(request.dump(), session))["result"];
  }
  void initialize(const std::string& client, const std::optional<std::string>& session = std::nullopt) {
    const json request = {{"jsonrpc", "2.0"},
                          {"id", 1},
                          {"method", "initialize"},
                          {"params", {{"clientInfo", {{"name", client}}}}}};
    handler_->handle(request.dump(), session);
  }
  static std::string text(const json& result) { return result["content"][0]["text"].get<std::string>(); }
  static bool failed(const json& result) { return result.value("isError", false); }
  LiveCommand lastCommand() {
    std::lock_guard guard(lock_);
    return commands_.back();
  }

  kestrel::TestSupport::TemporaryFolder folder_{"kestrel-live"};
  const fs::path root_ = folder_.path() / "tickets";
  std::unique_ptr<TicketStore> store_;
  std::unique_ptr<MCPHandler> handler_;
  std::mutex lock_;
  std::vector<LiveCommand> commands_;
  std::vector<std::string> targetWords_;
};

TEST_F(LiveToolsTest, ForwardingHandsTheCallOnWholeEvenWithoutTickets) {
  initialize("claude-code 2.0");
  std::string seenName;
  json seenArguments;
  std::optional<std::string> seenClient;
  handler_->forwardLive = [&](const std::string& name, const json& arguments, const std::optional<std::string>& client) {
    seenName = name;
    seenArguments = arguments;
    seenClient = client;
    return json{{"content", json::array()}, {"anything", 1}};
  };
  const json arguments = {{"x", 1}, {"target", "  "}, {"extra", {{"nested", true}}}};
  EXPECT_EQ(call("live_tap", arguments), (json{{"content", json::array()}, {"anything", 1}}));
  EXPECT_EQ(seenName, "live_tap");
  EXPECT_EQ(seenArguments, arguments);
  EXPECT_EQ(seenClient, "claude-code 2.0");
  EXPECT_TRUE(targetWords_.empty());
}

TEST_F(LiveToolsTest, EachToolIsOffWithoutTheLiveHook) {
  for (const char* name : {"quibo_live_snapshot", "quibo_live_tap", "live_type", "live_scroll"}) {
    const json result = call(name);
    EXPECT_EQ(text(result), liveOff) << name;
    EXPECT_TRUE(failed(result)) << name;
  }
}

TEST_F(LiveToolsTest, CommandsCarryEveryArgumentGiven) {
  answerWith(LiveResult{.ok = true});
  struct Case {
    std::string tool;
    json arguments;
    LiveCommand::Action action;
    std::optional<Point> point;
  };
  const Case cases[] = {
      {"live_snapshot", {{"node", "n3"}}, LiveCommand::Action::snapshot, std::nullopt},
      {"live_tap", {{"long_press", true}}, LiveCommand::Action::longPress, std::nullopt},
      {"live_tap", {{"long_press", false}}, LiveCommand::Action::tap, std::nullopt},
      {"live_tap", {{"long_press", "true"}}, LiveCommand::Action::tap, std::nullopt},
      {"live_tap", {{"x", 10}}, LiveCommand::Action::tap, std::nullopt},
      {"live_tap", {{"x", 10}, {"y", 20.5}}, LiveCommand::Action::tap, Point{10.0, 20.5}},
      {"live_tap", {{"x", "10"}, {"y", 20}}, LiveCommand::Action::tap, std::nullopt},
      {"live_type", {{"text", "hello"}}, LiveCommand::Action::type, std::nullopt},
      {"live_scroll", {{"direction", "sideways"}, {"text", "kept"}}, LiveCommand::Action::scroll, std::nullopt},
  };
  std::set<std::string> ids;
  for (const Case& c : cases) {
    EXPECT_FALSE(failed(call(c.tool, c.arguments))) << c.arguments.dump();
    const LiveCommand sent = lastCommand();
    EXPECT_EQ(sent.action, c.action) << c.arguments.dump();
    EXPECT_EQ(sent.point, c.point) << c.arguments.dump();
    EXPECT_EQ(sent.ms, std::nullopt);
    EXPECT_EQ(sent.id.size(), 36u);
    EXPECT_TRUE(std::none_of(sent.id.begin(), sent.id.end(), [](unsigned char c) { return std::islower(c); }));
    ids.insert(sent.id);
  }
  EXPECT_EQ(ids.size(), std::size(cases));

  call("live_scroll", {{"node", "n1"}, {"text", "t"}, {"direction", "up"}});
  const LiveCommand sent = lastCommand();
  EXPECT_EQ(sent.nodeID, "n1");
  EXPECT_EQ(sent.text, "t");
  EXPECT_EQ(sent.direction, "up");
}

TEST_F(LiveToolsTest, ReportShowsStatusConsoleRequestsUIAndScreenshot) {
  answerWith(LiveResult{.ok = true});
  EXPECT_EQ(call("live_tap"), (json{{"content", json::array({{{"type", "text"}, {"text", "Done."}}})}, {"isError", false}}));
  answerWith(LiveResult{.ok = false});
  EXPECT_EQ(call("live_tap"),
            (json{{"content", json::array({{{"type", "text"}, {"text", "Failed: unknown error"}}})}, {"isError", true}}));
  answerWith(std::nullopt);
  const json silent = call("live_tap");
  EXPECT_EQ(text(silent), "The app didn't answer. Is it open on the device?");
  EXPECT_TRUE(failed(silent));

  LiveResult full{.ok = false, .message = "Write to ada@example.com"};
  for (int i = 0; i < 30; ++i) full.newConsole.push_back(LogLine{.message = "line " + std::to_string(i)});
  NetworkRequest request;
  request.method = "GET";
  request.url = "https://api.example.com/cart";
  request.status = 200;
  full.newNetwork.push_back(request);
  UISnapshot snapshot;
  snapshot.root.id = "root";
  snapshot.root.role = "window";
  full.snapshot = snapshot;
  full.screenshot = ImageData{.mime = "image/jpeg", .width = 1, .height = 1, .base64 = "QUJD"};
  answerWith(full);
  const json result = call("live_snapshot");
  ASSERT_EQ(result["content"].size(), 2u);
  EXPECT_EQ(result["content"][1], (json{{"type", "image"}, {"data", "QUJD"}, {"mimeType", "image/jpeg"}}));
  EXPECT_TRUE(failed(result));
  const std::string report = text(result);
  EXPECT_EQ(report.rfind("Failed: Write to \u2039email\u203A\n\nNew console:\n", 0), 0u) << report;
  EXPECT_EQ(report.find("line 9\n"), std::string::npos);
  EXPECT_NE(report.find("line 10\n"), std::string::npos);
  EXPECT_NE(report.find("line 29\n\nNew requests:\nGET https://api.example.com/cart \u2192 200\n\nUI now:\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.substr(report.rfind("UI now:\n") + 8), snapshot.outline({}));
}

TEST_F(LiveToolsTest, TargetingChoosesThePhoneOrRefuses) {
  answerWith(LiveResult{.ok = true});
  std::vector<std::string> connections;
  handler_->liveOn = [&](const LiveCommand&, const std::string& connection) -> std::optional<LiveResult> {
    connections.push_back(connection);
    return LiveResult{.ok = true, .message = "on " + connection};
  };
  handler_->liveDevices = [] { return std::vector<LiveDevice>{shopPhone, notesPhone}; };

  // Two phones, no target and no ticket: nothing decides.
  const json ambiguous = call("quibo_live_tap", {{"target", "   "}});
  EXPECT_TRUE(failed(ambiguous));
  EXPECT_EQ(text(ambiguous).rfind("Several phones are connected", 0), 0u);
  EXPECT_NE(text(ambiguous).find("Call quibo_live_tap again"), std::string::npos);

  // The newest ticket's app then decides.
  Ticket ticket = kestrel::TestSupport::sampleTicket("20250304-050607-AAAA");
  ticket.app.bundleId = "com.example.notes";
  store_->save(ticket, true);
  EXPECT_EQ(text(call("live_tap", {{"target", "   "}})), "on conn-9f8e7d6c");

  EXPECT_EQ(text(call("live_tap", {{"target", "#1A2B"}})), "on conn-1a2b3c4d");
  const json unknown = call("live_tap", {{"target", "Pixel"}});
  EXPECT_EQ(text(unknown).rfind("No connected phone matches \"Pixel\"", 0), 0u);

  handler_->liveDevices = [] { return std::vector<LiveDevice>{}; };
  EXPECT_EQ(text(call("live_tap")), noAppSentence);

  // Without liveOn, the command goes to the live hook.
  handler_->liveOn = nullptr;
  handler_->liveDevices = [] { return std::vector<LiveDevice>{shopPhone}; };
  EXPECT_EQ(text(call("live_tap")), "Done.");

  EXPECT_EQ(targetWords_, (std::vector<std::string>{"ambiguous", "ticket", "named", "unknown", "none", "only"}));
  EXPECT_EQ(connections, (std::vector<std::string>{"conn-9f8e7d6c", "conn-1a2b3c4d"}));
}

TEST_F(LiveToolsTest, GetDeviceShowsTheConnectedPhones) {
  handler_->liveDevices = [] { return std::vector<LiveDevice>{shopPhone}; };
  const std::string paragraph = LiveTargeting::describe({shopPhone}, std::nullopt);
  const json none = call("get_device");
  EXPECT_FALSE(failed(none));
  EXPECT_EQ(text(none), "No tickets yet.\n" + paragraph);

  const Ticket ticket = kestrel::TestSupport::sampleTicket("20250304-050607-AAAA");
  store_->save(ticket, true);
  const std::string shown = text(call("get_device"));
  EXPECT_EQ(shown.substr(shown.find("\n\n") + 2),
            LiveTargeting::describe({shopPhone}, LiveTargeting::TicketHint{"com.example.shop",
                                                                           ticket.device.displayName()}));
  EXPECT_EQ(json::parse(*handler_->handle(R"({"id":1,"method":"quibo/devices"})", std::nullopt))["result"],
            (json{{"devices", json::array({shopPhone.json()})}}));
}

// ---- the gate, with the host's approval object ----

class LiveGateTest : public LiveToolsTest {
 protected:
  void SetUp() override {
    LiveToolsTest::SetUp();
    access_ = std::make_shared<LiveAccess>(std::vector<LiveAccess::Grant>{}, [this] {
      std::lock_guard guard(clockLock_);
      return now_;
    });
    access_->onRequest = [this](const LiveAccess::Request& request) {
      std::lock_guard guard(lock_);
      requests_.push_back(request);
    };
    handler_->access = access_;
    handler_->approvalWait = 0;
    answerWith(LiveResult{.ok = true});
  }
  std::vector<LiveAccess::Request> requests() {
    std::lock_guard guard(lock_);
    return requests_;
  }

  std::shared_ptr<LiveAccess> access_;
  std::mutex clockLock_;
  Date now_ = *Date::parseISO8601("2026-01-02T03:04:05.000Z");
  std::vector<LiveAccess::Request> requests_;
};

TEST_F(LiveGateTest, WithoutAccessNothingIsAsked) {
  handler_->access = nullptr;
  EXPECT_EQ(text(call("live_tap")), "Done.");
}

TEST_F(LiveGateTest, SentencesForEachDecision) {
  handler_->liveDevices = [] { return std::vector<LiveDevice>{shopPhone}; };
  initialize("claude-code", "s1");
  EXPECT_EQ(text(call("live_tap", json::object(), "s1")),
            "Not yet: QUIBO is asking the developer on their Mac to let Claude Code control Shop, and they haven't "
            "answered. Wait a few seconds and call this tool again; the question stays open for 5 minutes. Every "
            "other QUIBO tool works meanwhile.");
  ASSERT_EQ(requests().size(), 1u);
  const LiveAccess::Request asked = requests()[0];
  EXPECT_EQ(asked.target, (LiveAccess::Target{"com.example.shop", "Shop", "Test iPhone", "conn-1a2b3c4d"}));

  access_->answer(asked.id, LiveAccess::Choice::deny);
  EXPECT_EQ(text(call("live_tap", json::object(), "s1")),
            "The developer didn't allow live control for this session. Don't ask again; tell them live control "
            "needs their OK on their Mac.");

  // A phone without an app identifier is keyed by its app's name; a session
  // without a client name is "Your agent".
  handler_->liveDevices = [] { return std::vector<LiveDevice>{phone("abcdef12", "Pad", "Notes", std::nullopt)}; };
  EXPECT_NE(text(call("live_tap", json::object(), "s2")).find("to let Your agent control Notes,"), std::string::npos);
  EXPECT_EQ(requests().back().target.key, "Notes");
  access_->answer(requests().back().id, LiveAccess::Choice::session);
  EXPECT_EQ(text(call("live_tap", json::object(), "s2")), "Done.");

  access_->stop(LiveAccess::Source::mac);
  EXPECT_EQ(text(call("live_tap", json::object(), "s2")),
            "The developer stopped live control from QUIBO's menu bar. Don't send more live commands; tell them. "
            "Calling a live tool again after a few seconds asks them to allow it again.");
  access_->stop(LiveAccess::Source::phone);  // s2 holds no approval now: the hold stays as it was
  initialize("cursor", "s3");
  EXPECT_NE(text(call("live_tap", json::object(), "s3")).find("Cursor control Notes"), std::string::npos);
  access_->answer(requests().back().id, LiveAccess::Choice::session);
  EXPECT_EQ(text(call("live_tap", json::object(), "s3")), "Done.");
  access_->stop(LiveAccess::Source::phone);
  EXPECT_EQ(text(call("live_tap", json::object(), "s3")),
            "The developer touched the phone and took over, so live control stopped. Don't send more live commands; "
            "tell them. Calling a live tool again after a few seconds asks them to allow it again.");
}

TEST_F(LiveGateTest, WithoutAPhoneTheHostTargetOrStandingApprovalDecides) {
  // No device hook and no target hook: nothing to ask about.
  EXPECT_EQ(text(call("live_tap")), noAppSentence);
  EXPECT_TRUE(requests().empty());

  handler_->liveTarget = [] { return std::optional<LiveAccess::Target>(LiveAccess::Target{"com.example.shop", "Shop"}); };
  EXPECT_NE(text(call("live_tap")).find("to let Your agent control Shop,"), std::string::npos);
  access_->answer(requests().back().id, LiveAccess::Choice::session);

  // A standing approval needs no target.
  handler_->liveTarget = [] { return std::optional<LiveAccess::Target>(); };
  EXPECT_EQ(text(call("live_tap")), "Done.");
  handler_->liveTarget = nullptr;
  EXPECT_EQ(text(call("live_tap")), "Done.");
  EXPECT_EQ(access_->activeAgents().size(), 1u);

  // mark_done ends the driving stretch but keeps the approval.
  store_->save(kestrel::TestSupport::sampleTicket("20250304-050607-AAAA"), true);
  EXPECT_FALSE(failed(call("mark_done")));
  EXPECT_TRUE(access_->activeAgents().empty());
  EXPECT_EQ(access_->lastEnded(), LiveAccess::EndReason::done);
  EXPECT_EQ(text(call("live_tap")), "Done.");
  EXPECT_EQ(access_->activeAgents().size(), 1u);
}

TEST_F(LiveGateTest, SessionEndsAndLiveOffReachTheApprovals) {
  handler_->liveTarget = [] { return std::optional<LiveAccess::Target>(LiveAccess::Target{"com.example.shop", "Shop"}); };
  call("live_tap", json::object(), "s1");
  ASSERT_EQ(access_->pending().size(), 1u);
  handler_->endSession("s1");
  EXPECT_TRUE(access_->pending().empty());

  // An evicted HTTP session ends its live-control session too.
  handler_->sessionLimit = 1;
  initialize("a", "h1");
  call("live_tap", json::object(), "h1");
  ASSERT_EQ(access_->pending().size(), 1u);
  initialize("b", "h2");
  EXPECT_TRUE(access_->pending().empty());

  // Turning live control off forgets open questions.
  call("live_tap", json::object(), "h2");
  ASSERT_EQ(access_->pending().size(), 1u);
  handler_->setLive(nullptr);
  EXPECT_TRUE(access_->pending().empty());
  EXPECT_EQ(text(call("live_tap", json::object(), "h2")), liveOff);
}

TEST_F(LiveGateTest, WaitingCallIsAllowedByAnAnswerMeanwhile) {
  handler_->approvalWait = 30;
  handler_->liveTarget = [] { return std::optional<LiveAccess::Target>(LiveAccess::Target{"com.example.shop", "Shop"}); };
  std::thread answering;
  access_->onRequest = [&](const LiveAccess::Request& request) {
    answering = std::thread([this, id = request.id] { access_->answer(id, LiveAccess::Choice::session); });
  };
  EXPECT_EQ(text(call("live_tap")), "Done.");
  answering.join();
}

}  // namespace
}  // namespace kestrel::LiveToolsTests
