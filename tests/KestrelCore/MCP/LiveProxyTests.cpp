/*
 * Tests LiveProxy, which forwards tool calls and device queries to the desktop application through
 * a Transport function from Request to Reply; FakeApp plays that application, recording requests
 * and answering from a queue or a callback. A call opens a session when none is held, with an
 * initialize of id 1 and the initialized notification, then sends tools/call with the next id from
 * 2 upward. The tests pin the id count, a single reopen after 404, how answers and failures become
 * tool results, and that concurrent callers share one session without being serialized.
 */
#include "KestrelCore/MCP/LiveProxy.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "KestrelCore/MCP/LiveDevice.hpp"

namespace Kestrel::LiveProxyTests {
namespace {

using nlohmann::json;
using Request = LiveProxy::Request;
using Reply = LiveProxy::Reply;

const std::string notRunning(LiveProxy::notRunningText);

// Plays the desktop application: records every request and answers from a
// queue (an empty queue is no answer at all), or through `respond` when set.
class FakeApp {
 public:
  // The lambda captures this, so the FakeApp must outlive the proxy; each test declares the app
  // before the proxy so it is destroyed after it.
  LiveProxy::Transport transport() {
    return [this](const Request& request) {
      std::unique_lock lock(mutex_);
      sent_.push_back(request);
      // The callback runs with the mutex released, so it may block, or call back into the proxy,
      // which sends more requests through this same transport, without deadlocking.
      if (respond) {
        lock.unlock();
        return respond(request);
      }
      // A default Reply stands for no answer, so a test that queues too few replies sees that case
      // rather than a crash.
      if (replies_.empty()) return Reply{};
      Reply reply = replies_.front();
      replies_.pop_front();
      return reply;
    };
  }

  void queue(std::vector<Reply> replies) {
    std::lock_guard guard(mutex_);
    replies_.insert(replies_.end(), replies.begin(), replies.end());
  }
  std::vector<Request> sent() {
    std::lock_guard guard(mutex_);
    return sent_;
  }
  // Clearing the record lets each phase of a test check only the requests it caused.
  std::vector<Request> takeSent() {
    std::lock_guard guard(mutex_);
    return std::exchange(sent_, {});
  }

  // When set, this takes precedence and the queue is ignored.
  std::function<Reply(const Request&)> respond;

 private:
  std::mutex mutex_;
  std::vector<Request> sent_;
  std::deque<Reply> replies_;
};

// A session opens only with status 200 and a non-empty session value, as the failing cases of the
// first test show.
Reply initialized(std::string session) {
  return {200, R"({"jsonrpc":"2.0","id":1,"result":{"protocolVersion":"2025-11-25"}})", std::move(session)};
}
// This answers the initialized notification and each DELETE: 202, an empty body and no session.
const Reply accepted{202, "", std::nullopt};
Reply answer(const json& body) { return {200, body.dump(), std::nullopt}; }

json bodyOf(const Request& request) { return json::parse(request.body); }

const json toolOutput = {{"content", json::array({{{"type", "text"}, {"text", "tapped"}}})}};

// The initialize request, the initialized notification and the forwarded
// call, in that order, for a proxy opening session `session`.
void expectOpenedThenCalled(const std::vector<Request>& sent, const std::string& session,
                            const std::string& clientName, std::int64_t id) {
  // The initialize carries no session and id 1 on every opening; the notification's exact 54 bytes
  // rule out added spaces or an id; the call carries the session and the caller's id.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].session, std::nullopt);
  EXPECT_EQ(bodyOf(sent[0]), json::parse(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{
    "protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":")" + clientName + R"(","version":"0"}}})"));

  EXPECT_EQ(sent[1].method, "POST");
  EXPECT_EQ(sent[1].session, session);
  EXPECT_EQ(sent[1].body, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  EXPECT_EQ(sent[1].body.size(), 54u);

  EXPECT_EQ(sent[2].method, "POST");
  EXPECT_EQ(sent[2].session, session);
  EXPECT_EQ(bodyOf(sent[2]), (json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"},
                                   {"params", {{"name", "tap"}, {"arguments", {{"x", 1}}}}}}));
}

TEST(LiveProxyTest, ASessionThatCannotOpenGivesTheNotRunningTextAndSpendsNoID) {
  struct Case {
    const char* label;
    Reply reply;
  };
  const Case cases[] = {
      {"no answer", Reply{}},
      {"no session header", {200, "{}", std::nullopt}},
      {"empty session header", {200, "{}", ""}},
      {"not 200", {500, "{}", "s1"}},
  };
  for (const Case& c : cases) {
    FakeApp app;
    LiveProxy proxy(app.transport());
    app.queue({c.reply});
    // Each failing reply differs from success only by a missing or empty session or a non-200
    // status, and each gives the not-running text.
    EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), LiveProxy::toolResult(notRunning)) << c.label;
    // Only the initialize went out: no notification, no call.
    EXPECT_EQ(app.takeSent().size(), 1u) << c.label;

    // The next call tries again, and is the first to take an id.
    app.queue({initialized("s1"), accepted, answer({{"jsonrpc", "2.0"}, {"id", 2}, {"result", toolOutput}})});
    // The initialize always uses id 1, so the failed attempt spent no call id and this call still
    // gets 2; an empty client name falls back to the same default clientInfo name as none.
    EXPECT_EQ(proxy.call("tap", {{"x", 1}}, ""), toolOutput) << c.label;
    expectOpenedThenCalled(app.takeSent(), "s1", "quibo-mcp", 2);
  }

  FakeApp throwing;
  // A transport that throws is treated as no answer, by both call and devices.
  throwing.respond = [](const Request&) -> Reply { throw std::runtime_error("socket"); };
  LiveProxy proxy(throwing.transport());
  EXPECT_EQ(proxy.call("tap", json::object(), std::nullopt), LiveProxy::toolResult(notRunning));
  EXPECT_EQ(proxy.devices(), std::vector<LiveDevice>{});
}

TEST(LiveProxyTest, AfterA404TheCallReopensAndRepeatsTheSameBytesOnce) {
  FakeApp app;
  LiveProxy proxy(app.transport());
  // First call: id 2 on a new session s1, with the caller's name sent in clientInfo.
  app.queue({initialized("s1"), accepted, answer({{"result", toolOutput}})});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, "claude-code"), toolOutput);
  expectOpenedThenCalled(app.takeSent(), "s1", "claude-code", 2);

  // The application restarted: the session is gone.
  app.queue({{404, "", std::nullopt}, initialized("s2"), accepted, answer({{"result", toolOutput}})});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, "claude-code"), toolOutput);
  std::vector<Request> sent = app.takeSent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].session, "s1");
  EXPECT_EQ(bodyOf(sent[0])["id"], 3);
  expectOpenedThenCalled({sent.begin() + 1, sent.end()}, "s2", "claude-code", 3);
  EXPECT_EQ(sent[3].body, sent[0].body);

  // A second 404 is not retried again.
  app.queue({{404, "", std::nullopt}, initialized("s3"), accepted, {404, "", std::nullopt}});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt),
            LiveProxy::toolResult("QUIBO's app answered with an error (404). Open QUIBO on the Mac and try again."));
  EXPECT_EQ(app.takeSent().size(), 4u);

  // A 404 whose re-opening fails leaves no session; the next call opens one.
  app.queue({{404, "", std::nullopt}, Reply{}});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), LiveProxy::toolResult(notRunning));
  EXPECT_EQ(app.takeSent().size(), 2u);
  app.queue({initialized("s4"), accepted, answer({{"result", toolOutput}})});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), toolOutput);
  expectOpenedThenCalled(app.takeSent(), "s4", "quibo-mcp", 6);
}

TEST(LiveProxyTest, A404KeepsASessionThatAnotherCallOpenedMeanwhile) {
  FakeApp app;
  LiveProxy proxy(app.transport());
  int initializes = 0;
  bool firstCall = true;
  // The DELETE comes from the close inside this handler; initializes numbers the sessions s1 and
  // s2.
  app.respond = [&](const Request& request) -> Reply {
    if (request.method == "DELETE") return accepted;
    const json body = bodyOf(request);
    if (body["method"] == "initialize") return initialized("s" + std::to_string(++initializes));
    if (body["method"] != "tools/call") return accepted;
    if (std::exchange(firstCall, false)) {
      // While this call is on the wire another thread finds s1 gone and
      // opens s2 (the lock is not held during a forwarded call).
      proxy.close();
      EXPECT_EQ(proxy.openSession(std::nullopt), "s2");
      return {404, "", std::nullopt};
    }
    return answer({{"result", toolOutput}});
  };
  // The 404 came from s1, but the proxy now holds s2, so it resends on s2 without closing or
  // reopening, and initializes stays at 2.
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), toolOutput);
  EXPECT_EQ(initializes, 2);
  EXPECT_EQ(app.sent().back().session, "s2");
}

TEST(LiveProxyTest, AnswersBecomeTheResultOrOneSentence) {
  const std::string answeredWith200 =
      "QUIBO's app answered with an error (200). Open QUIBO on the Mac and try again.";
  struct Case {
    Reply reply;
    json expected;
  };
  // A result key wins over error, and an error's string message passes through while any other
  // message gets a fixed sentence. An object fitting neither shape cannot be read; a non-object or
  // unparsable body, or any non-200 status, gets the sentence naming the status.
  const Case cases[] = {
      {answer({{"result", toolOutput}}), toolOutput},
      {answer({{"result", toolOutput}, {"error", {{"message", "ignored"}}}}), toolOutput},
      {answer({{"error", {{"code", -32602}, {"message", "Unknown tool: tap"}}}}),
       LiveProxy::toolResult("Unknown tool: tap")},
      {answer({{"error", {{"code", -32602}, {"message", 7}}}}), LiveProxy::toolResult("QUIBO refused that call.")},
      {answer({{"result", "text"}, {"error", "text"}}),
       LiveProxy::toolResult("QUIBO's app sent an answer this bridge couldn't read.")},
      {{200, "<html><body>Hello</body></html>", std::nullopt}, LiveProxy::toolResult(answeredWith200)},
      {{200, "", std::nullopt}, LiveProxy::toolResult(answeredWith200)},
      {{200, "[{}]", std::nullopt}, LiveProxy::toolResult(answeredWith200)},
      {{500, R"({"result":{}})", std::nullopt},
       LiveProxy::toolResult("QUIBO's app answered with an error (500). Open QUIBO on the Mac and try again.")},
  };
  for (const Case& c : cases) {
    FakeApp app;
    LiveProxy proxy(app.transport());
    app.queue({initialized("s1"), accepted, c.reply});
    EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), c.expected) << c.reply.body;
    // None of these ends the session.
    EXPECT_EQ(proxy.openSession(std::nullopt), "s1");
    EXPECT_EQ(app.sent().size(), 3u);
  }
}

TEST(LiveProxyTest, NoAnswerToACallForgetsTheSession) {
  FakeApp app;
  LiveProxy proxy(app.transport());
  // No answer to the call itself, not to the open, drops s1; id 2 is spent, so the retried call
  // uses id 3 on s2.
  app.queue({initialized("s1"), accepted, Reply{}});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), LiveProxy::toolResult(notRunning));
  app.takeSent();
  app.queue({initialized("s2"), accepted, answer({{"result", toolOutput}})});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), toolOutput);
  expectOpenedThenCalled(app.takeSent(), "s2", "quibo-mcp", 3);
}

TEST(LiveProxyTest, ArgumentsWithoutAJSONFormSpendTheIDAndSendNothing) {
  FakeApp app;
  LiveProxy proxy(app.transport());
  app.queue({initialized("s1"), accepted});
  // NaN has no JSON form, so the body cannot be written; the session is opened first (two
  // requests) but the call is never sent, yet id 2 is used up.
  EXPECT_EQ(proxy.call("tap", {{"x", std::numeric_limits<double>::quiet_NaN()}}, std::nullopt),
            LiveProxy::toolResult("QUIBO couldn't read that call."));
  EXPECT_EQ(app.takeSent().size(), 2u);

  app.queue({answer({{"result", toolOutput}})});
  EXPECT_EQ(proxy.call("tap", {{"x", 1}}, std::nullopt), toolOutput);
  const std::vector<Request> sent = app.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  // Session s1 is reused without reopening, and the id is 3.
  EXPECT_EQ(bodyOf(sent[0])["id"], 3);
}

TEST(LiveProxyTest, DevicesAreAskedWithoutASessionAndReadStrictly) {
  const json shop = {{"id", "a1"}, {"name", "iPhone"}, {"app", "Shop"}};
  const json notes = {{"id", "b2"}, {"name", "Pixel"}, {"app", "Notes"}, {"route", "adb"}};
  const json nameless = {{"id", "c3"}, {"app", "Shop"}};
  const auto devicesReply = [](const json& devices) { return answer({{"result", {{"devices", devices}}}}); };
  struct Case {
    Reply reply;
    std::vector<json> expected;
  };
  // Only entries fromJSON accepts are kept, so the nameless one is skipped. A non-object element
  // such as "b2", a devices value that is not an array, a missing devices key, an error, a non-200
  // status, an unreadable body or no answer each give an empty list.
  const Case cases[] = {
      {devicesReply({shop, nameless, notes}), {shop, notes}},
      {devicesReply(json::array()), {}},
      {devicesReply({shop, "b2"}), {}},
      {devicesReply({{"a1", shop}}), {}},
      {answer({{"result", {{"devices", shop}}}}), {}},
      {answer({{"result", json::array({shop})}}), {}},
      {answer({{"error", {{"message", "no"}}}}), {}},
      {{500, devicesReply({shop}).body, std::nullopt}, {}},
      {{200, "not json", std::nullopt}, {}},
      {Reply{}, {}},
  };
  for (const Case& c : cases) {
    FakeApp app;
    LiveProxy proxy(app.transport());
    app.queue({initialized("s1"), accepted});
    // A session is opened first to show that devices does not use it: its request has no session
    // header and always id 1.
    ASSERT_EQ(proxy.openSession(std::nullopt), "s1");
    app.takeSent();

    app.queue({c.reply});
    std::vector<LiveDevice> expected;
    for (const json& device : c.expected) expected.push_back(*LiveDevice::fromJSON(device));
    EXPECT_EQ(proxy.devices(), expected) << c.reply.body;

    const std::vector<Request> sent = app.takeSent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].session, std::nullopt);
    EXPECT_EQ(bodyOf(sent[0]), json::parse(R"({"jsonrpc":"2.0","id":1,"method":"quibo/devices"})"));
  }
}

TEST(LiveProxyTest, CloseEndsAnOpenSessionOnce) {
  FakeApp app;
  LiveProxy proxy(app.transport());
  // With no session, close sends nothing.
  proxy.close();
  EXPECT_TRUE(app.takeSent().empty());

  app.queue({initialized("s1"), accepted, accepted});
  ASSERT_EQ(proxy.openSession(std::nullopt), "s1");
  app.takeSent();
  // The second close finds no session, so only one DELETE goes out, with an empty body and the s1
  // header.
  proxy.close();
  proxy.close();
  const std::vector<Request> sent = app.takeSent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "DELETE");
  EXPECT_EQ(sent[0].body, "");
  EXPECT_EQ(sent[0].session, "s1");
}

TEST(LiveProxyTest, ConcurrentCallsShareOneInitializeAndRunTogether) {
  constexpr int callers = 8;
  FakeApp app;
  std::mutex mutex;
  std::condition_variable changed;
  int initializes = 0;
  int inFlight = 0;
  bool allInFlight = false;
  app.respond = [&](const Request& request) -> Reply {
    const json body = bodyOf(request);
    if (body["method"] == "initialize") {
      {
        std::lock_guard guard(mutex);
        ++initializes;
      }
      // Slow, so that the other callers arrive while it is in flight.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return initialized("s1");
    }
    if (body["method"] != "tools/call") return accepted;
    // Every call waits until all are on the wire at once, which only
    // happens when no lock is held across a forwarded call.
    std::unique_lock lock(mutex);
    if (++inFlight == callers) allInFlight = true;
    changed.notify_all();
    // The ten-second bound keeps a serializing proxy from hanging the test, which then fails on
    // allInFlight instead.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return allInFlight; });
    return answer({{"result", {{"id", body["id"]}}}});
  };
  LiveProxy proxy(app.transport());

  std::vector<json> results(callers);
  std::vector<std::thread> threads;
  for (int i = 0; i < callers; ++i) {
    threads.emplace_back([&, i] { results[i] = proxy.call("tap", {{"x", i}}, std::nullopt); });
  }
  for (std::thread& thread : threads) thread.join();

  // Eight callers produce one initialize and one notification, and ids 2 through 9 each appear
  // once, so the counter hands out no duplicates under contention.
  EXPECT_EQ(initializes, 1);
  EXPECT_TRUE(allInFlight);
  std::set<std::int64_t> ids;
  for (const json& result : results) ids.insert(result.value("id", std::int64_t{0}));
  EXPECT_EQ(ids, (std::set<std::int64_t>{2, 3, 4, 5, 6, 7, 8, 9}));
  std::size_t notifications = 0;
  for (const Request& request : app.sent()) {
    if (request.body == LiveProxy::initializedNotification) ++notifications;
  }
  EXPECT_EQ(notifications, 1u);
}

}  // namespace
}  // namespace Kestrel::LiveProxyTests
