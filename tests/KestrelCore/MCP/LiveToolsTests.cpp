#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "KestrelCore/MCP/LiveTargeting.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::LiveToolsTests {
namespace {

using nlohmann::json;
using TestSupport::MCPHarness;
using TestSupport::toolFailed;
using TestSupport::toolText;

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
  // A live hook that records each command and answers the current reply
  // (see answerWith) with the command's id.
  MCPHandler::LiveHook recordingHook() {
    return [this](const LiveCommand& command) -> std::optional<LiveResult> {
      std::lock_guard guard(lock_);
      commands_.push_back(command);
      if (!reply_) return std::nullopt;
      LiveResult result = *reply_;
      result.id = command.id;
      return result;
    };
  }
  void answerWith(std::optional<LiveResult> reply) {
    std::lock_guard guard(lock_);
    reply_ = std::move(reply);
  }
  // The phones the device hook of a test reports at the moment.
  std::function<std::vector<LiveDevice>()> devicesHook() {
    return [this] {
      std::lock_guard guard(lock_);
      return devices_;
    };
  }
  void connect(std::vector<LiveDevice> devices) {
    std::lock_guard guard(lock_);
    devices_ = std::move(devices);
  }
  LiveCommand lastCommand() {
    std::lock_guard guard(lock_);
    return commands_.back();
  }
  // The outcome words of every phone choice so far.
  std::vector<std::string> targetWords() const {
    std::vector<std::string> words;
    for (const MCPActivity& activity : mcp_.activities()) {
      if (auto* target = std::get_if<MCPActivity::LiveTarget>(&activity.value)) words.push_back(target->how);
    }
    return words;
  }

  MCPHarness mcp_{"kestrel-live"};
  std::mutex lock_;
  std::optional<LiveResult> reply_;
  std::vector<LiveDevice> devices_;
  std::vector<LiveCommand> commands_;
};

TEST_F(LiveToolsTest, ForwardingHandsTheCallOnWholeEvenWithoutTickets) {
  std::string seenName;
  json seenArguments;
  std::optional<std::string> seenClient;
  mcp_.rebuild({.forwardLive = [&](const std::string& name, const json& arguments,
                                   const std::optional<std::string>& client) {
    seenName = name;
    seenArguments = arguments;
    seenClient = client;
    return json{{"content", json::array()}, {"anything", 1}};
  }});
  mcp_.initialize(MCPHarness::named("claude-code 2.0"));
  const json arguments = {{"x", 1}, {"target", "  "}, {"extra", {{"nested", true}}}};
  EXPECT_EQ(mcp_.call("live_tap", arguments), (json{{"content", json::array()}, {"anything", 1}}));
  EXPECT_EQ(seenName, "live_tap");
  EXPECT_EQ(seenArguments, arguments);
  EXPECT_EQ(seenClient, "claude-code 2.0");
  EXPECT_TRUE(targetWords().empty());
}

TEST_F(LiveToolsTest, EachToolIsOffWithoutTheLiveHook) {
  for (const char* name : {"quibo_live_snapshot", "quibo_live_tap", "live_type", "live_scroll"}) {
    const json result = mcp_.call(name);
    EXPECT_EQ(toolText(result), liveOff) << name;
    EXPECT_TRUE(toolFailed(result)) << name;
  }
}

TEST_F(LiveToolsTest, CommandsCarryEveryArgumentGiven) {
  mcp_.rebuild({.live = recordingHook()});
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
    EXPECT_FALSE(toolFailed(mcp_.call(c.tool, c.arguments))) << c.arguments.dump();
    const LiveCommand sent = lastCommand();
    EXPECT_EQ(sent.action, c.action) << c.arguments.dump();
    EXPECT_EQ(sent.point, c.point) << c.arguments.dump();
    EXPECT_EQ(sent.ms, std::nullopt);
    EXPECT_EQ(sent.id.size(), 36u);
    EXPECT_TRUE(std::none_of(sent.id.begin(), sent.id.end(), [](unsigned char c) { return std::islower(c); }));
    ids.insert(sent.id);
  }
  EXPECT_EQ(ids.size(), std::size(cases));

  mcp_.call("live_scroll", {{"node", "n1"}, {"text", "t"}, {"direction", "up"}});
  const LiveCommand sent = lastCommand();
  EXPECT_EQ(sent.nodeID, "n1");
  EXPECT_EQ(sent.text, "t");
  EXPECT_EQ(sent.direction, "up");
}

TEST_F(LiveToolsTest, ReportShowsStatusConsoleRequestsUIAndScreenshot) {
  mcp_.rebuild({.live = recordingHook()});
  answerWith(LiveResult{.ok = true});
  EXPECT_EQ(mcp_.call("live_tap"),
            (json{{"content", json::array({{{"type", "text"}, {"text", "Done."}}})}, {"isError", false}}));
  answerWith(LiveResult{.ok = false});
  EXPECT_EQ(mcp_.call("live_tap"),
            (json{{"content", json::array({{{"type", "text"}, {"text", "Failed: unknown error"}}})}, {"isError", true}}));
  answerWith(std::nullopt);
  const json silent = mcp_.call("live_tap");
  EXPECT_EQ(toolText(silent), "The app didn't answer. Is it open on the device?");
  EXPECT_TRUE(toolFailed(silent));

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
  const json result = mcp_.call("live_snapshot");
  ASSERT_EQ(result["content"].size(), 2u);
  EXPECT_EQ(result["content"][1], (json{{"type", "image"}, {"data", "QUJD"}, {"mimeType", "image/jpeg"}}));
  EXPECT_TRUE(toolFailed(result));
  const std::string report = toolText(result);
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
  connect({shopPhone, notesPhone});
  mcp_.rebuild({.live = recordingHook(),
                .liveDevices = devicesHook(),
                .liveOn = [&](const LiveCommand&, const std::string& connection) -> std::optional<LiveResult> {
                  connections.push_back(connection);
                  return LiveResult{.ok = true, .message = "on " + connection};
                }});

  // Two phones, no target and no ticket: nothing decides.
  const json ambiguous = mcp_.call("quibo_live_tap", {{"target", "   "}});
  EXPECT_TRUE(toolFailed(ambiguous));
  EXPECT_EQ(toolText(ambiguous).rfind("Several phones are connected", 0), 0u);
  EXPECT_NE(toolText(ambiguous).find("Call quibo_live_tap again"), std::string::npos);

  // The newest ticket's app then decides.
  Ticket ticket = TestSupport::sampleTicket("20250304-050607-AAAA");
  ticket.app.bundleId = "com.example.notes";
  mcp_.save(ticket);
  EXPECT_EQ(toolText(mcp_.call("live_tap", {{"target", "   "}})), "on conn-9f8e7d6c");

  EXPECT_EQ(toolText(mcp_.call("live_tap", {{"target", "#1A2B"}})), "on conn-1a2b3c4d");
  const json unknown = mcp_.call("live_tap", {{"target", "Pixel"}});
  EXPECT_EQ(toolText(unknown).rfind("No connected phone matches \"Pixel\"", 0), 0u);

  connect({});
  EXPECT_EQ(toolText(mcp_.call("live_tap")), noAppSentence);

  // Without liveOn, the command goes to the live hook.
  mcp_.rebuild({.live = recordingHook(), .liveDevices = devicesHook()});
  connect({shopPhone});
  EXPECT_EQ(toolText(mcp_.call("live_tap")), "Done.");

  EXPECT_EQ(targetWords(), (std::vector<std::string>{"ambiguous", "ticket", "named", "unknown", "none", "only"}));
  EXPECT_EQ(connections, (std::vector<std::string>{"conn-9f8e7d6c", "conn-1a2b3c4d"}));
}

TEST_F(LiveToolsTest, GetDeviceShowsTheConnectedPhones) {
  mcp_.rebuild({.liveDevices = [] { return std::vector<LiveDevice>{shopPhone}; }});
  const std::string paragraph = LiveTargeting::describe({shopPhone}, std::nullopt);
  const json none = mcp_.call("get_device");
  EXPECT_FALSE(toolFailed(none));
  EXPECT_EQ(toolText(none), "No tickets yet.\n" + paragraph);

  const Ticket ticket = TestSupport::sampleTicket("20250304-050607-AAAA");
  mcp_.save(ticket);
  const std::string shown = toolText(mcp_.call("get_device"));
  EXPECT_EQ(shown.substr(shown.find("\n\n") + 2),
            LiveTargeting::describe({shopPhone}, LiveTargeting::TicketHint{"com.example.shop",
                                                                           ticket.device.displayName()}));
  EXPECT_EQ(mcp_.request(1, "quibo/devices")["result"], (json{{"devices", json::array({shopPhone.json()})}}));
}

// ---- the gate, with the host's approval object ----

class LiveGateTest : public LiveToolsTest {
 protected:
  void SetUp() override {
    access_->onRequest = [this](const LiveAccess::Request& request) {
      std::lock_guard guard(lock_);
      requests_.push_back(request);
    };
    answerWith(LiveResult{.ok = true});
  }
  // The gate's hooks: live control answering, the approval object, no wait.
  MCPHandler::Setup gated() { return {.approvalWait = 0, .live = recordingHook(), .access = access_}; }
  std::vector<LiveAccess::Request> requests() {
    std::lock_guard guard(lock_);
    return requests_;
  }
  static std::optional<LiveAccess::Target> shop() { return LiveAccess::Target{"com.example.shop", "Shop"}; }

  std::mutex clockLock_;
  Date now_ = *Date::parseISO8601("2026-01-02T03:04:05.000Z");
  std::shared_ptr<LiveAccess> access_ = std::make_shared<LiveAccess>(std::vector<LiveAccess::Grant>{}, [this] {
    std::lock_guard guard(clockLock_);
    return now_;
  });
  std::vector<LiveAccess::Request> requests_;
};

TEST_F(LiveGateTest, WithoutAccessNothingIsAsked) {
  mcp_.rebuild({.approvalWait = 0, .live = recordingHook()});
  EXPECT_EQ(toolText(mcp_.call("live_tap")), "Done.");
}

TEST_F(LiveGateTest, SentencesForEachDecision) {
  MCPHandler::Setup setup = gated();
  setup.liveDevices = devicesHook();
  mcp_.rebuild(std::move(setup));
  connect({shopPhone});
  mcp_.initialize(MCPHarness::named("claude-code"), "s1");
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "s1")),
            "Not yet: QUIBO is asking the developer on their Mac to let Claude Code control Shop, and they haven't "
            "answered. Wait a few seconds and call this tool again; the question stays open for 5 minutes. Every "
            "other QUIBO tool works meanwhile.");
  ASSERT_EQ(requests().size(), 1u);
  const LiveAccess::Request asked = requests()[0];
  EXPECT_EQ(asked.target, (LiveAccess::Target{"com.example.shop", "Shop", "Test iPhone", "conn-1a2b3c4d"}));

  access_->answer(asked.id, LiveAccess::Choice::deny);
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "s1")),
            "The developer didn't allow live control for this session. Don't ask again; tell them live control "
            "needs their OK on their Mac.");

  // A phone without an app identifier is keyed by its app's name; a session
  // without a client name is "Your agent".
  connect({phone("abcdef12", "Pad", "Notes", std::nullopt)});
  EXPECT_NE(toolText(mcp_.call("live_tap", json::object(), "s2")).find("to let Your agent control Notes,"),
            std::string::npos);
  EXPECT_EQ(requests().back().target.key, "Notes");
  access_->answer(requests().back().id, LiveAccess::Choice::session);
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "s2")), "Done.");

  access_->stop(LiveAccess::Source::mac);
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "s2")),
            "The developer stopped live control from QUIBO's menu bar. Don't send more live commands; tell them. "
            "Calling a live tool again after a few seconds asks them to allow it again.");
  access_->stop(LiveAccess::Source::phone);  // s2 holds no approval now: the hold stays as it was
  mcp_.initialize(MCPHarness::named("cursor"), "s3");
  EXPECT_NE(toolText(mcp_.call("live_tap", json::object(), "s3")).find("Cursor control Notes"), std::string::npos);
  access_->answer(requests().back().id, LiveAccess::Choice::session);
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "s3")), "Done.");
  access_->stop(LiveAccess::Source::phone);
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "s3")),
            "The developer touched the phone and took over, so live control stopped. Don't send more live commands; "
            "tell them. Calling a live tool again after a few seconds asks them to allow it again.");
}

TEST_F(LiveGateTest, WithoutAPhoneTheHostTargetOrStandingApprovalDecides) {
  // No device hook and no target hook: nothing to ask about.
  mcp_.rebuild(gated());
  EXPECT_EQ(toolText(mcp_.call("live_tap")), noAppSentence);
  EXPECT_TRUE(requests().empty());

  std::optional<LiveAccess::Target> hostTarget = shop();
  MCPHandler::Setup targeted = gated();
  targeted.liveTarget = [&] { return hostTarget; };
  mcp_.rebuild(std::move(targeted));
  EXPECT_NE(toolText(mcp_.call("live_tap")).find("to let Your agent control Shop,"), std::string::npos);
  access_->answer(requests().back().id, LiveAccess::Choice::session);

  // A standing approval needs no target.
  hostTarget.reset();
  EXPECT_EQ(toolText(mcp_.call("live_tap")), "Done.");
  mcp_.rebuild(gated());
  EXPECT_EQ(toolText(mcp_.call("live_tap")), "Done.");
  EXPECT_EQ(access_->activeAgents().size(), 1u);

  // mark_done ends the driving stretch but keeps the approval.
  mcp_.save(TestSupport::sampleTicket("20250304-050607-AAAA"));
  EXPECT_FALSE(toolFailed(mcp_.call("mark_done")));
  EXPECT_TRUE(access_->activeAgents().empty());
  EXPECT_EQ(access_->lastEnded(), LiveAccess::EndReason::done);
  EXPECT_EQ(toolText(mcp_.call("live_tap")), "Done.");
  EXPECT_EQ(access_->activeAgents().size(), 1u);
}

TEST_F(LiveGateTest, SessionEndsAndLiveOffReachTheApprovals) {
  MCPHandler::Setup setup = gated();
  setup.liveTarget = shop;
  mcp_.rebuild(setup);
  mcp_.call("live_tap", json::object(), "s1");
  ASSERT_EQ(access_->pending().size(), 1u);
  mcp_.handler().endSession("s1");
  EXPECT_TRUE(access_->pending().empty());

  // An evicted HTTP session ends its live-control session too.
  setup.sessionLimit = 1;
  mcp_.rebuild(setup);
  mcp_.initialize(MCPHarness::named("a"), "h1");
  mcp_.call("live_tap", json::object(), "h1");
  ASSERT_EQ(access_->pending().size(), 1u);
  mcp_.initialize(MCPHarness::named("b"), "h2");
  EXPECT_TRUE(access_->pending().empty());

  // Turning live control off forgets open questions; turning it on again
  // asks afresh.
  mcp_.call("live_tap", json::object(), "h2");
  ASSERT_EQ(access_->pending().size(), 1u);
  mcp_.handler().setLiveControl(false);
  EXPECT_TRUE(access_->pending().empty());
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "h2")), liveOff);
  mcp_.handler().setLiveControl(true);
  EXPECT_EQ(toolText(mcp_.call("live_tap", json::object(), "h2")).rfind("Not yet: ", 0), 0u);
  EXPECT_EQ(access_->pending().size(), 1u);
}

TEST_F(LiveGateTest, WaitingCallIsAllowedByAnAnswerMeanwhile) {
  MCPHandler::Setup setup = gated();
  setup.approvalWait = 30;
  setup.liveTarget = shop;
  mcp_.rebuild(std::move(setup));
  std::thread answering;
  access_->onRequest = [&](const LiveAccess::Request& request) {
    answering = std::thread([this, id = request.id] { access_->answer(id, LiveAccess::Choice::session); });
  };
  EXPECT_EQ(toolText(mcp_.call("live_tap")), "Done.");
  answering.join();
}

}  // namespace
}  // namespace Kestrel::LiveToolsTests
