/*
 * Tests for LiveAccess, which decides per session whether an agent may drive an app. evaluate
 * allows at once on a stored grant or a session approval. Otherwise it opens or joins a pending
 * request and may block for up to a wait given in seconds. answer, stop, finishDriving,
 * endSession, revoke and revokeAll change that state, and each change reaches onChange, onRequest,
 * onAnswered or onGrantsChanged, which the fixture logs in order. An injected clock the tests set
 * makes the lapses at 30, 300 and 1800 seconds and the 10-second stop hold checkable at exact
 * instants. Threaded cases check that one answer or ending wakes every blocked call.
 */
#include "KestrelCore/MCP/LiveAccess.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel {
// Lets gtest print a Decision in failure messages as its kind plus source. kinds is indexed by the
// kind's integer value, so its order must match the enum's.
void PrintTo(const LiveAccess::Decision& decision, std::ostream* out) {
  constexpr const char* kinds[] = {"stopped", "allowed", "denied", "waiting", "noApp"};
  *out << kinds[static_cast<int>(decision.kind)];
  if (decision.source) *out << "(" << rawValue(*decision.source) << ")";
}
}  // namespace Kestrel

namespace Kestrel::LiveAccessTests {
namespace {

using Agent = LiveAccess::Agent;
using Choice = LiveAccess::Choice;
using Decision = LiveAccess::Decision;
using Grant = LiveAccess::Grant;
using Request = LiveAccess::Request;
using Source = LiveAccess::Source;
using Target = LiveAccess::Target;
namespace kt = TestSupport;
using Seconds = std::chrono::duration<double>;

// Target fields are key, name, device and connection; grants match on key alone.
const Target shop{"com.example.shop", "Shop", "Test iPhone", "conn-1"};
const Target notes{"com.example.notes", "Notes", "Pixel 8", "conn-2"};
const Agent claudeCode{"claude-code", "Claude Code"};
const Agent cursor{"cursor", "Cursor"};

// A fixed start makes every date reproducible; at(s) offsets from it.
const Date start = Date::fromSecondsSince1970(1'750'000'000);

// Rounding rather than truncating keeps fractional seconds exact: at(10.999999) is start plus
// 10,999,999 µs, not one microsecond less.
Date at(double seconds) { return Date::fromMicroseconds(start.microsecondsSince1970 + std::llround(seconds * 1e6)); }

// A LiveAccess on a clock the test sets, with every callback written to a log
// in the order it arrives.
class LiveAccessTest : public ::testing::Test {
 protected:
  // Rebuilds the LiveAccess with fresh grants and callbacks. The clock lambda reads nowUS
  // atomically because evaluate also runs on async threads.
  void make(std::vector<Grant> grants = {}) {
    access = std::make_unique<LiveAccess>(std::move(grants), [this] { return Date::fromMicroseconds(nowUS.load()); });
    access->onChange = [this] { log("change"); };
    // The request is stored under the lock, but the hook runs after the lock is released. A hook
    // that calls answer reaches onAnswered and log, which lock the same non-recursive mutex again.
    access->onRequest = [this](const Request& request) {
      {
        std::lock_guard lock(logMutex);
        requests.push_back(request);
      }
      log("request " + request.agent.key + (request.resumes ? " resumes" : ""));
      if (onRequestHook) onRequestHook(request);
    };
    access->onGrantsChanged = [this](const std::vector<Grant>& grants) {
      log("grants " + std::to_string(grants.size()));
    };
    access->onAnswered = [this](const Request& request, std::optional<Choice> choice) {
      log("answered " + request.agent.key + " " + std::string(choice ? rawValue(*choice) : "none"));
    };
  }

  void SetUp() override { make(); }

  // Sets an absolute offset from start, not an increment.
  void setTime(double seconds) { nowUS = at(seconds).microsecondsSince1970; }

  void log(const std::string& entry) {
    std::lock_guard lock(logMutex);
    calls.push_back(entry);
  }

  // The log since the last look.
  std::vector<std::string> takeCalls() {
    std::lock_guard lock(logMutex);
    // Returns the log and empties it, so each check sees only the entries since the previous take.
    return std::exchange(calls, {});
  }

  Request lastRequest() {
    std::lock_guard lock(logMutex);
    // Needs at least one request recorded, since back() on an empty vector is undefined.
    return requests.back();
  }

  Decision ask(const std::string& session, const std::optional<std::string>& client,
               const std::optional<Target>& target = shop, double wait = 0) {
    // Defaults to shop and a zero wait, so evaluate returns without blocking.
    return access->evaluate(session, client, target, wait);
  }

  // Atomic because the clock is read from the async threads of the waiting tests.
  std::atomic<std::int64_t> nowUS{start.microsecondsSince1970};
  std::unique_ptr<LiveAccess> access;
  std::function<void(const Request&)> onRequestHook;
  // Guards calls and requests, which callbacks append to from several threads.
  std::mutex logMutex;
  std::vector<std::string> calls;
  std::vector<Request> requests;
};

// ---- records ----

TEST(LiveAccessAgentTest, FromClientName) {
  // The key is trimmed and lower-cased and keeps at most 60 characters; the display name keeps the
  // first 40 characters of the trimmed text when no row matches.
  const std::string fiftyChars = "My Very Own Automation Bridge For Testing Purposes";  // matches no row
  ASSERT_EQ(fiftyChars.size(), 50u);
  // "cursor" starts at character 59, beyond the 60 the key keeps.
  const std::string cursorCutOff = std::string(58, 'x') + " cursor";
  std::string decomposed;
  // Each decomposed letter is 3 bytes. The key keeps 60 letters (180 bytes), lower-cased, and the
  // name keeps 40 (120 bytes) as sent, so the limits count characters, not bytes.
  for (int i = 0; i < 70; ++i) decomposed += "E\xCC\x81";  // E + combining acute: one character each

  struct Case {
    std::optional<std::string> client;
    std::string key;
    std::string name;
  };
  // A missing or all-whitespace client becomes the key "agent" and the name "Your agent".
  const Case cases[] = {
      {std::nullopt, "agent", "Your agent"},
      {" \t\r\n", "agent", "Your agent"},
      {"  Claude-Code \n", "claude-code", "Claude Code"},
      {"claude code for vs code", "claude code for vs code", "Claude Code"},  // first row wins
      {"Claude Desktop", "claude desktop", "Claude"},
      {"claude-ai", "claude-ai", "Claude"},
      {"Visual Studio Code", "visual studio code", "VS Code"},
      {"codex-mcp-client", "codex-mcp-client", "Codex"},
      {"Zed", "zed", "Zed"},
      {"qwen-code", "qwen-code", "Qwen Code"},
      {"OpenCode", "opencode", "opencode"},
      {"LM Studio", "lm studio", "LM Studio"},
      {"gemini-cli-mcp-client", "gemini-cli-mcp-client", "Gemini CLI"},
      {fiftyChars, "my very own automation bridge for testing purposes", fiftyChars.substr(0, 40)},
      {cursorCutOff, std::string(58, 'x') + " c", cursorCutOff.substr(0, 40)},
      {decomposed, [&] {
         std::string key;
         for (int i = 0; i < 60; ++i) key += "e\xCC\x81";
         return key;
       }(),
       decomposed.substr(0, 40 * 3)},
  };
  for (const Case& c : cases) {
    const Agent agent = Agent::fromClientName(c.client);
    EXPECT_EQ(agent.key, c.key) << c.client.value_or("<none>");
    EXPECT_EQ(agent.name, c.name) << c.client.value_or("<none>");
  }
}

// client() goes through the display name, so "claude-ai", which shares its name with the desktop
// row, reports AgentClient::claudeDesktop. A name matching no row gives nullopt.
TEST(LiveAccessAgentTest, ClientIsTheFirstAgentWithThatDisplayName) {
  EXPECT_EQ(Agent::fromClientName("claude-code").client(), AgentClient::claudeCode);
  EXPECT_EQ(Agent::fromClientName("claude-ai").client(), AgentClient::claudeDesktop);
  EXPECT_EQ(Agent::fromClientName("vscode").client(), AgentClient::vscode);
  EXPECT_EQ(Agent::fromClientName("my bridge").client(), std::nullopt);
  EXPECT_EQ(Agent::fromClientName(std::nullopt).client(), std::nullopt);
}

// Encoded JSON holds key, name and device (device only when set) but never connection. Decoding
// ignores a connection field and fails without a name.
TEST(LiveAccessRecordsTest, TargetJSONNeverCarriesTheConnection) {
  EXPECT_EQ(kt::encodedKeys(shop), (std::set<std::string>{"key", "name", "device"}));
  EXPECT_EQ(kt::encodedKeys(Target{"k", "App"}), (std::set<std::string>{"key", "name"}));

  const Target read = kt::decode<Target>(R"({"key":"k","name":"App","connection":"conn-9"})");
  EXPECT_EQ(read, (Target{"k", "App"}));
  EXPECT_FALSE(read.connection.has_value());
  EXPECT_EQ(kt::decode<Target>(R"({"key":"k","name":"App","device":"Pixel"})").device, "Pixel");
  kt::decodeError<Target>(R"({"key":"k"})");

  // Equality and hashing still cover the connection.
  Target moved = shop;
  moved.connection = "conn-7";
  EXPECT_NE(moved, shop);
  EXPECT_NE(moved.hashValue(), shop.hashValue());
}

// A Grant encodes as agent, project (the target) and since. A decode without since fails.
TEST(LiveAccessRecordsTest, GrantJSONAndID) {
  const Grant grant{claudeCode, shop, at(0)};
  EXPECT_EQ(kt::encodedKeys(grant), (std::set<std::string>{"agent", "project", "since"}));
  const Grant back = kt::decode<Grant>(kt::compact(grant));
  Target withoutConnection = shop;
  withoutConnection.connection.reset();
  // The round trip loses the connection, so it equals the grant with connection reset.
  EXPECT_EQ(back, (Grant{claudeCode, withoutConnection, at(0)}));
  kt::decodeError<Grant>(R"({"agent":{"key":"a","name":"A"},"project":{"key":"p","name":"P"}})");

  // The id joins the agent key and the target key with a separator byte.
  EXPECT_EQ(grant.id(), "claude-code\x1F" "com.example.shop");
  // Ordinary punctuation in keys cannot make two pairs share an id.
  const Grant left{Agent{"a.b", "A"}, Target{"c", "C"}, at(0)};
  const Grant right{Agent{"a", "A"}, Target{"b.c", "C"}, at(0)};
  EXPECT_NE(left.id(), right.id());
}

// ---- approval ----

TEST_F(LiveAccessTest, GrantApprovesAtOnceAndMatchesOnlyTheKeys) {
  // The stored grant has another name and an older date; only the key needs to match.
  make({Grant{claudeCode, Target{shop.key, "Old name"}, at(-100)}});
  // Another phone and connection run the same app.
  EXPECT_EQ(ask("s1", "claude-code", Target{shop.key, "Shop", "iPad", "conn-5"}), Decision::allowed());
  // A grant allows without raising a request; the single "change" is driving starting.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
  EXPECT_EQ(access->activeAgents(), std::vector<Agent>{claudeCode});

  // Another agent, or another app, is asked about.
  EXPECT_EQ(ask("s2", "cursor"), Decision::waiting());
  EXPECT_EQ(ask("s1", "claude-code", notes), Decision::allowed());  // standing approval, whatever the app
  // A fresh session on notes is not covered by the shop grant, so it asks.
  EXPECT_EQ(ask("s3", "claude-code", notes), Decision::waiting());
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request cursor", "change", "request claude-code", "change"}));
}

// With no target and no approval the answer is noApp before any question is raised.
TEST_F(LiveAccessTest, StandingApprovalLapsesAt1800Seconds) {
  EXPECT_EQ(ask("s1", "claude-code", std::nullopt), Decision::noApp());
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  access->answer(lastRequest().id, Choice::session);
  takeCalls();

  // A standing approval needs no app.
  setTime(1799);
  EXPECT_EQ(ask("s1", "claude-code", std::nullopt), Decision::allowed());
  // 1828 is still allowed, so the 1800 seconds run from the last allowed call, not from the
  // approval at 0.
  setTime(1799 + 29);
  EXPECT_EQ(ask("s1", "claude-code", std::nullopt), Decision::allowed());
  // 1828 is only 29 seconds after 1799, inside the 30-second driving stretch, so no new change is
  // logged.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});  // driving started once

  // Exactly 1800 seconds after the last allowed call at 1828 the approval is gone.
  setTime(1799 + 29 + 1800);
  EXPECT_EQ(ask("s1", "claude-code", std::nullopt), Decision::noApp());
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  EXPECT_EQ(access->pending().size(), 1u);
}

// Sessions share a question when agent key and target match.
TEST_F(LiveAccessTest, AnswersApplyToEveryWaitingSession) {
  // Two sessions of one agent share one question; another app gets its own.
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  // The mixed-case client name lower-cases to the same key, so s2 joins s1's question without a
  // new request.
  EXPECT_EQ(ask("s2", "Claude-Code"), Decision::waiting());
  setTime(5);
  EXPECT_EQ(ask("s1", "claude-code", notes), Decision::waiting());
  const std::vector<Request> open = access->pending();
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(open[0].target, shop);  // oldest first
  EXPECT_EQ(open[0].asked, at(0));
  EXPECT_FALSE(open[0].resumes);
  // Two requests are logged: one for shop and one for notes. s2's join raised none.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request claude-code", "change", "request claude-code", "change"}));

  access->answer(open[0].id, Choice::session);
  // One answer approves both sessions waiting on the shop question.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"answered claude-code session", "change"}));
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  EXPECT_EQ(ask("s2", "claude-code"), Decision::allowed());

  // A second answer to the same question changes nothing.
  access->answer(open[0].id, Choice::deny);
  access->answer("no such id", Choice::always);
  // Both changes come from the two allowed asks above; a repeat answer and an unknown id log
  // nothing.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"change", "change"}));  // each session started driving
  // A session choice stores no grant.
  EXPECT_TRUE(access->grants().empty());
}

// A denial belongs to the session that asked and survives the passing of time.
TEST_F(LiveAccessTest, RefusalStaysUntilAGrantExists) {
  EXPECT_EQ(ask("s1", "cursor"), Decision::waiting());
  access->answer(lastRequest().id, Choice::deny);
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request cursor", "change", "answered cursor deny", "change"}));
  EXPECT_EQ(ask("s1", "cursor"), Decision::denied());
  // With no target the result is noApp even for a denied session.
  EXPECT_EQ(ask("s1", "cursor", std::nullopt), Decision::noApp());
  setTime(400);
  EXPECT_EQ(ask("s1", "cursor"), Decision::denied());
  // Denied asks log nothing.
  EXPECT_TRUE(takeCalls().empty());

  // Another session of the agent asks and is allowed always.
  EXPECT_EQ(ask("s2", "cursor"), Decision::waiting());
  access->answer(lastRequest().id, Choice::always);
  // Answering always stores a grant, reported before the change.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request cursor", "change", "answered cursor always",
                                                   "grants 1", "change"}));
  // The new grant lifts s1's earlier denial.
  EXPECT_EQ(ask("s1", "cursor"), Decision::allowed());
}

TEST_F(LiveAccessTest, AlwaysTwiceLeavesOneNewerGrant) {
  // cursor's older grant shows that replacing one grant leaves the others.
  make({Grant{cursor, notes, at(-50)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  access->answer(lastRequest().id, Choice::always);
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());

  setTime(100);
  // stop returns the agents it held, here the one driving.
  EXPECT_EQ(access->stop(Source::mac), std::vector<Agent>{claudeCode});
  setTime(110);
  // The hold ends 10 seconds after the stop at 100, so at 110 the agent asks again, marked as
  // resuming.
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  EXPECT_TRUE(lastRequest().resumes);
  takeCalls();
  access->answer(lastRequest().id, Choice::always);
  // The count stays 2 because the agent's earlier grant is replaced rather than added.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"answered claude-code always", "grants 2", "change"}));

  // Replaced in place, newest first in `grants`.
  const std::vector<Grant> grants = access->grants();
  ASSERT_EQ(grants.size(), 2u);
  // Same id, since the id ignores since, but since now reads 110, and the grant sits first as the
  // newest.
  EXPECT_EQ(grants[0].id(), Grant({claudeCode, shop, at(0)}).id());
  EXPECT_EQ(grants[0].since, at(110));
  EXPECT_EQ(grants[1].agent, cursor);
}

// ---- take-over ----

TEST_F(LiveAccessTest, StopHoldsTheAgentThenQuestionsIgnoreGrantsUntilAllowed) {
  for (const Source source : {Source::mac, Source::phone}) {
    SCOPED_TRACE(std::string(rawValue(source)));
    // nowUS carries over between iterations, so the clock is reset before rebuilding.
    setTime(0);
    make({Grant{claudeCode, shop, at(-10)}});
    // With nobody allowed yet, stop holds nobody.
    EXPECT_EQ(access->stop(source), std::vector<Agent>{});  // nobody approved: nobody held
    EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
    EXPECT_EQ(ask("s2", "claude-code"), Decision::allowed());
    EXPECT_EQ(ask("s3", "cursor"), Decision::waiting());  // asking, not approved
    takeCalls();

    setTime(1);
    // Now s1 and s2 are approved, so stop holds the agent.
    EXPECT_EQ(access->stop(source), std::vector<Agent>{claudeCode});
    EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
    EXPECT_EQ(access->lastEnded(), LiveAccess::EndReason::stopped);
    EXPECT_TRUE(access->activeAgents().empty());
    // A held agent is reported with its display name and the source that stopped it.
    EXPECT_EQ(access->stopped(), (std::vector<LiveAccess::StoppedAgent>{{"Claude Code", source}}));
    // The hold ends 10 seconds after the stop at 1, so at 11.
    EXPECT_EQ(access->nextExpiry(), at(11));

    // One microsecond before the hold ends. A missing target still gives noApp, and other agents
    // are unaffected.
    setTime(10.999999);
    EXPECT_EQ(ask("s1", "claude-code"), Decision::stopped(source));
    EXPECT_EQ(ask("s9", "claude-code", std::nullopt), Decision::noApp());
    EXPECT_EQ(ask("s3", "cursor"), Decision::waiting());

    // Once the hold ends, the grant alone no longer allows; the agent must be asked again.
    setTime(11);
    EXPECT_TRUE(access->stopped().empty());
    EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
    EXPECT_EQ(ask("s4", "claude-code"), Decision::waiting());  // a new session too: the hold is the agent's
    EXPECT_TRUE(lastRequest().resumes);
    // s1 and s4 share one resuming question, so one request is logged.
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request claude-code resumes", "change"}));

    access->answer(lastRequest().id, Choice::session);
    EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
    // After the resume is approved, a brand-new session is allowed by the grant again.
    EXPECT_EQ(ask("s5", "claude-code"), Decision::allowed());  // the grant works again
  }
}

// A denied resume leaves the grant ignored, so another session still gets a resuming question.
TEST_F(LiveAccessTest, DenyingAResumeKeepsTheHold) {
  make({Grant{claudeCode, shop, at(-10)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  access->stop(Source::phone);
  setTime(20);
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  access->answer(lastRequest().id, Choice::deny);
  EXPECT_EQ(ask("s2", "claude-code"), Decision::waiting());
  EXPECT_TRUE(lastRequest().resumes);
}

// ---- time ----

TEST_F(LiveAccessTest, DrivingEndsThirtySecondsAfterTheLastCommand) {
  make({Grant{claudeCode, shop, at(-10)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  // Ending the stretch keeps the approval, so the next ask restarts driving.
  access->finishDriving("s1");
  setTime(1);
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  setTime(30);
  EXPECT_EQ(access->activeAgents(), std::vector<Agent>{claudeCode});
  // Driving lapses 30 seconds after the last command at 1, so at 31.
  EXPECT_EQ(access->nextExpiry(), at(31));
  takeCalls();

  // Reading changes nothing; only the sweep ends the stretch.
  setTime(31);
  // At 31 the reads already show no active agent and no expiry. lastEnded still says done from
  // finishDriving until refresh sweeps and records idle.
  EXPECT_TRUE(access->activeAgents().empty());
  EXPECT_EQ(access->nextExpiry(), std::nullopt);
  EXPECT_EQ(access->lastEnded(), LiveAccess::EndReason::done);
  access->refresh();
  EXPECT_EQ(access->lastEnded(), LiveAccess::EndReason::idle);
  access->refresh();
  // Only the first refresh logs a change; the second finds nothing to end.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});

  // The approval stays: the next call starts a new stretch.
  EXPECT_EQ(ask("s1", "claude-code", std::nullopt), Decision::allowed());
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
}

TEST_F(LiveAccessTest, FinishDrivingKeepsTheApproval) {
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  access->answer(lastRequest().id, Choice::session);
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  takeCalls();

  // Only the first call ends anything; a repeat or an unknown session logs nothing.
  access->finishDriving("s1");
  access->finishDriving("s1");
  access->finishDriving("unknown");
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
  EXPECT_EQ(access->lastEnded(), LiveAccess::EndReason::done);
  EXPECT_TRUE(access->activeAgents().empty());

  // The session approval stays, so even with no target the ask is allowed and driving restarts.
  EXPECT_EQ(ask("s1", "claude-code", std::nullopt), Decision::allowed());
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
  EXPECT_EQ(access->activeAgents(), std::vector<Agent>{claudeCode});
}

TEST_F(LiveAccessTest, QuestionsExpireAfter300Seconds) {
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  const Request request = lastRequest();
  // A question lapses 300 seconds after it was asked.
  EXPECT_EQ(access->nextExpiry(), at(300));
  takeCalls();

  setTime(299.999);
  EXPECT_EQ(access->pending(), std::vector<Request>{request});
  EXPECT_TRUE(takeCalls().empty());

  // Reading pending sweeps the lapsed question and reports it as answered with no choice.
  setTime(300);
  EXPECT_TRUE(access->pending().empty());
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"answered claude-code none", "change"}));
  access->refresh();
  // Neither refresh nor a late answer to the lapsed id logs anything.
  access->answer(request.id, Choice::session);
  EXPECT_TRUE(takeCalls().empty());

  // The next call asks afresh; evaluate reports what its sweep dropped last.
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  EXPECT_NE(lastRequest().id, request.id);
  // The question asked at 300 lapses at 600, so the cursor ask's sweep drops it.
  setTime(600);
  EXPECT_EQ(ask("s2", "cursor"), Decision::waiting());
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request claude-code", "change", "request cursor", "change",
                                                   "answered claude-code none"}));
}

// ---- waiting ----

TEST_F(LiveAccessTest, WaitsThatAreNotPositiveReturnAtOnceAndJoinTheQuestion) {
  // Zero, negative and NaN waits all return at once; all three join the same question.
  for (const double wait : {0.0, -1.0, std::nan("")}) {
    EXPECT_EQ(ask("s1", "claude-code", shop, wait), Decision::waiting());
  }
  // A short wait runs out: the question stays open.
  EXPECT_EQ(ask("s1", "claude-code", shop, 0.05), Decision::waiting());
  EXPECT_EQ(access->pending().size(), 1u);
  // One request for all four asks.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request claude-code", "change"}));
}

// The hook answers inside onRequest. evaluate must take that answer and return before its
// 20-second wait runs out.
TEST_F(LiveAccessTest, AnswerFromInsideOnRequestDecidesTheSameCall) {
  struct Case {
    Choice choice;
    Decision expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {Choice::session, Decision::allowed(),
       {"request claude-code", "answered claude-code session", "change", "change", "change"}},
      {Choice::deny, Decision::denied(), {"request claude-code", "answered claude-code deny", "change", "change"}},
  };
  for (const Case& c : cases) {
    make();
    onRequestHook = [&](const Request& request) { access->answer(request.id, c.choice); };
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(ask("s1", "claude-code", shop, 20), c.expected);
    // Under 10 seconds shows the call did not sit out its 20-second wait.
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 10);
    EXPECT_EQ(takeCalls(), c.calls);
  }
}

TEST_F(LiveAccessTest, OneAnswerWakesEveryWaitingCall) {
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  EXPECT_EQ(ask("s2", "claude-code"), Decision::waiting());
  const Request request = lastRequest();

  // Waits too long for the steady clock's arithmetic must still work.
  const double waits[] = {20, std::numeric_limits<double>::infinity(), 1e300};
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::future<Decision>> results;
  results.push_back(std::async(std::launch::async, [&] { return ask("s1", "claude-code", shop, waits[0]); }));
  results.push_back(std::async(std::launch::async, [&] { return ask("s1", "claude-code", shop, waits[1]); }));
  results.push_back(std::async(std::launch::async, [&] { return ask("s2", "claude-code", shop, waits[2]); }));
  // Gives the async calls time to block before the answer arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  access->answer(request.id, Choice::session);
  for (auto& result : results) EXPECT_EQ(result.get(), Decision::allowed());
  EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 10);
  EXPECT_EQ(access->pending().size(), 0u);
  // The answer also starts the agent driving.
  EXPECT_EQ(access->activeAgents(), std::vector<Agent>{claudeCode});
}

TEST_F(LiveAccessTest, EndingWhileWaitingReturnsDenied) {
  struct Case {
    std::string name;
    std::function<void(LiveAccess&)> end;
  };
  const Case cases[] = {
      {"endSession", [](LiveAccess& a) { a.endSession("s1"); }},
      {"revokeAll", [](LiveAccess& a) { a.revokeAll(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make();
    std::promise<void> asked;
    // The promise signals that the question exists, so the ending comes while the call waits.
    onRequestHook = [&](const Request&) { asked.set_value(); };
    const auto began = std::chrono::steady_clock::now();
    auto result = std::async(std::launch::async, [&] { return ask("s1", "claude-code", shop, 20); });
    asked.get_future().wait();
    // A little more time lets the call block in its wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    c.end(*access);
    // The waiting call is woken and denied instead of running out its 20 seconds.
    EXPECT_EQ(result.get(), Decision::denied());
    EXPECT_LT(Seconds(std::chrono::steady_clock::now() - began).count(), 10);
    EXPECT_EQ(takeCalls(), (std::vector<std::string>{"request claude-code", "change", "answered claude-code none",
                                                     "change"}));
    EXPECT_TRUE(access->pending().empty());
    // The hook refers to this iteration's promise, which is destroyed when the iteration ends.
    onRequestHook = nullptr;
  }
}

// ---- ending ----

TEST_F(LiveAccessTest, EndSessionDropsAQuestionWithItsLastSession) {
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  EXPECT_EQ(ask("s2", "claude-code"), Decision::waiting());
  takeCalls();

  // s2 still waits on the question, so ending s1 or an unknown session logs nothing.
  access->endSession("s1");
  access->endSession("never seen");
  EXPECT_TRUE(takeCalls().empty());
  EXPECT_EQ(access->pending().size(), 1u);

  // With its last session gone the question is dropped as answered with no choice.
  access->endSession("s2");
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"answered claude-code none", "change"}));
  EXPECT_TRUE(access->pending().empty());

  // A driving session reports its end; an approved one that is not driving does not.
  make({Grant{claudeCode, shop, at(-10)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  EXPECT_EQ(ask("s2", "claude-code"), Decision::allowed());
  access->finishDriving("s2");
  takeCalls();
  // s2 stopped driving, so its end logs nothing.
  access->endSession("s2");
  EXPECT_TRUE(takeCalls().empty());
  access->endSession("s1");
  // s1 was still driving, so its end logs a change.
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
  EXPECT_TRUE(access->activeAgents().empty());
}

TEST_F(LiveAccessTest, RevokeAllForgetsEverythingButTheGrants) {
  // On a fresh instance there is nothing to drop, and nothing is logged.
  access->revokeAll();
  EXPECT_TRUE(takeCalls().empty());  // nothing to forget

  make({Grant{claudeCode, shop, at(-10)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  EXPECT_EQ(ask("s2", "cursor"), Decision::waiting());
  access->stop(Source::mac);
  takeCalls();

  access->revokeAll();
  // The pending cursor question is closed with no choice, and one change covers everything.
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"answered cursor none", "change"}));
  EXPECT_EQ(access->lastEnded(), LiveAccess::EndReason::off);
  EXPECT_TRUE(access->pending().empty());
  EXPECT_TRUE(access->stopped().empty());
  EXPECT_EQ(access->nextExpiry(), std::nullopt);
  // Grants survive revokeAll.
  EXPECT_EQ(access->grants().size(), 1u);

  // The hold went too: the grant applies at once.
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  EXPECT_EQ(takeCalls(), std::vector<std::string>{"change"});
  EXPECT_EQ(access->activeAgents(), std::vector<Agent>{claudeCode});
}

TEST_F(LiveAccessTest, RevokeWithdrawsTheApprovalsOfThatGrantOnly) {
  make({Grant{claudeCode, shop, at(-20)}, Grant{cursor, shop, at(-10)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  EXPECT_EQ(ask("s2", "cursor"), Decision::allowed());
  EXPECT_EQ(ask("s3", "claude-code", notes), Decision::waiting());
  access->answer(lastRequest().id, Choice::session);  // approved, but not by a grant
  takeCalls();

  // An unknown grant id changes nothing.
  access->revoke("no such grant");
  EXPECT_TRUE(takeCalls().empty());

  // A fresh Grant gives the same id because the id uses only the keys.
  access->revoke(Grant({claudeCode, shop, at(0)}).id());
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"grants 1", "change"}));
  EXPECT_EQ(access->lastEnded(), LiveAccess::EndReason::stopped);
  // s1 lost its grant-based approval and ended as stopped; cursor keeps driving.
  EXPECT_EQ(access->activeAgents(), std::vector<Agent>{cursor});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::waiting());
  // s3's session approval did not come from the grant, so it survives.
  EXPECT_EQ(ask("s3", "claude-code", std::nullopt), Decision::allowed());
}

TEST_F(LiveAccessTest, RevokeAllGrantsRemovesNewestFirst) {
  make({Grant{claudeCode, shop, at(-20)}, Grant{cursor, shop, at(-10)}});
  EXPECT_EQ(ask("s1", "claude-code"), Decision::allowed());
  takeCalls();
  std::vector<std::vector<Grant>> seen;
  // Replacing the callback collects each reported list, and "grants" entries no longer reach the
  // log.
  access->onGrantsChanged = [&](const std::vector<Grant>& grants) { seen.push_back(grants); };

  access->revokeAllGrants();
  ASSERT_EQ(seen.size(), 2u);
  // The newer cursor grant goes first; after the first removal only the older grant remains.
  EXPECT_EQ(seen[0], (std::vector<Grant>{Grant{claudeCode, shop, at(-20)}}));
  EXPECT_TRUE(seen[1].empty());
  EXPECT_EQ(takeCalls(), (std::vector<std::string>{"change", "change"}));
  EXPECT_TRUE(access->activeAgents().empty());
}

}  // namespace
}  // namespace Kestrel::LiveAccessTests
