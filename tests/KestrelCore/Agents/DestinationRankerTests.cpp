/*
 * Tests DestinationRanker. It scores agent sessions as places to send a ticket and builds a
 * DestinationPlan from them: a suggested session, the rest split into same-project and other
 * lists, the extra choices to offer, and a confident flag. It also writes the title, subtitle and
 * reason text shown for each session. The ranker gets a fixed clock, a check for whether a folder
 * is a repository, and a home folder. Each plan call takes sessions, per-session signals keyed by
 * id, the ticket's context and the id chosen last time. The file also tests SessionSignals JSON
 * and Extra raw values.
 */
#include "KestrelCore/Agents/DestinationRanker.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/SampleSession.hpp"

namespace Kestrel::DestinationRankerTests {
namespace {

using Extra = DestinationPlan::Extra;
using Signals = std::map<std::string, SessionSignals, std::less<>>;

// A fixed clock keeps recency scores and relative times exact; ago(s) is s seconds before it, so a
// negative s lies in the future.
const Date now = Date::fromSecondsSince1970(1'800'000'000);

Date ago(double seconds) { return Date::fromSecondsSince1970(1'800'000'000 - seconds); }

AgentSession session(std::string id, std::optional<std::string> folder = std::nullopt,
                     AgentClient client = AgentClient::codex) {
  return TestSupport::sampleSession(std::move(id), client, std::move(folder));
}

// Records the folders it is asked about; only /w is a repository.
struct RecordingRepositoryTest {
  // Kept in a shared_ptr so the lambda copied into each ranker and the test struct record into one
  // vector, even from a const method.
  std::shared_ptr<std::vector<std::string>> asked = std::make_shared<std::vector<std::string>>();
  DestinationRanker ranker() const {
    return {now, [asked = asked](const std::string& folder) {
              asked->push_back(folder);
              // Only "/w" counts as a repository.
              return folder == "/w";
            },
            "/Users/me"};
  }
};

// Shared by the tests that never look at which folders were asked about.
const DestinationRanker ranker = RecordingRepositoryTest{}.ranker();

TEST(SessionSignals, CodingKeepsRequiredKeysAndLeavesOutAbsentOnes) {
  const auto decode = [](std::string_view text) { return KestrelJSON::decoder().decode<SessionSignals>(text); };
  // Empty signals write only the three required keys; absent optional values are left out.
  EXPECT_EQ(KestrelJSON::encoder(false).encode(SessionSignals::empty()),
            R"({"recentFiles":[],"isBusy":false,"titleIsNamed":false})");
  const SessionSignals full{"Fix login", ago(30), {"a.swift", "/b/c.ts"}, "main", true, true};
  EXPECT_EQ(decode(KestrelJSON::encoder(true).encode(full)), full);
  // Unknown keys are ignored on decode.
  EXPECT_EQ(decode(R"({"recentFiles":[],"isBusy":false,"titleIsNamed":false,"extra":1})"), SessionSignals::empty());
  // Each required key, when missing or of the wrong type, makes decoding throw.
  for (std::string_view refused : {
           R"({"isBusy":false,"titleIsNamed":false})",
           R"({"recentFiles":[],"titleIsNamed":false})",
           R"({"recentFiles":[],"isBusy":false})",
           R"({"recentFiles":"a","isBusy":false,"titleIsNamed":false})",
           R"({"recentFiles":[],"isBusy":"no","titleIsNamed":false})",
       }) {
    EXPECT_THROW(decode(refused), DecodingError) << refused;
  }
}

TEST(DestinationPlan, ExtrasReadTheirRawTextsOnly) {
  EXPECT_EQ(fromRawValue<Extra>("newChat"), Extra::newChat);
  EXPECT_EQ(fromRawValue<Extra>("clipboardOnly"), Extra::clipboardOnly);
  // Raw texts are matched case-sensitively.
  EXPECT_EQ(fromRawValue<Extra>("NewChat"), std::nullopt);
}

TEST(DestinationRanker, ScoresEachTerm) {
  const TicketContext ticket{"/w/app/", "main", {"src/screens/LoginScreen.tsx", "b/Other.swift"}};
  const struct {
    const char* name;
    std::optional<std::string> folder;
    SessionSignals signals;
    bool chosen, mcp;
    std::optional<Date> focused;
    double score;
  } cases[] = {
      {"chosen in project", "/w/app", {}, true, false, {}, 90},
      {"chosen elsewhere", "/x", {}, true, false, {}, 15},
      {"in project", "/w/app/ios", {}, false, false, {}, 40},
      {"prefix is not inside", "/w/apple", {}, false, false, {}, 0},
      {"first file", "/x", {.recentFiles = {"LOGINSCREEN.tsx"}}, false, false, {}, 25},
      {"later file", "/x", {.recentFiles = {"x/other.swift"}}, false, false, {}, 15},
      {"branch in project", "/w/app", {.gitBranch = "main"}, false, false, {}, 48},
      {"branch elsewhere", "/x", {.gitBranch = "main"}, false, false, {}, 0},
      {"recent 5 min", "/x", {.lastActivity = ago(300)}, false, false, {}, 15},
      {"recent 25 min", "/x", {.lastActivity = ago(1500)}, false, false, {}, 0},
      {"focus later counts", "/x", {.lastActivity = ago(1500)}, false, false, ago(600), 10},
      {"future time", "/x", {}, false, false, ago(-60), 21},
      {"mcp", "/x", {}, false, true, {}, 2},
  };
  // Each case's total follows from the table. Being in the project gives 40, and the branch adds 8
  // only there. A ticket file matched by name, ignoring case, gives 25 for the first ticket file
  // and 15 for a later one. MCP gives 2. Recency gives 20 minus minutes since the later of
  // activity and focus, never below 0: 5 min gives 15 and 10 min gives 10. A focus one minute
  // ahead gives 21, because future times are not capped. Being chosen gives 15 outside the project
  // and lifts an in-project session from 40 to 90.
  for (const auto& c : cases) {
    AgentSession s = session("s", c.folder);
    s.hasMCP = c.mcp;
    s.lastFocused = c.focused;
    const DestinationPlan plan =
        ranker.plan({s}, {{"s", c.signals}}, ticket, c.chosen ? std::optional<std::string_view>("s") : std::nullopt);
    // all() holds every session, whether suggested or not.
    ASSERT_EQ(plan.all().size(), 1u) << c.name;
    EXPECT_DOUBLE_EQ(plan.all()[0].score, c.score) << c.name;
  }
}

// A session folder is normalized ("." and ".." resolved, trailing slash ignored, "~" expanded with
// the home folder) and then matches when it equals or lies inside the root. A folder enclosing the
// root matches only if it is a repository. With no folder, the session's folderName is compared
// with the root's last component. A missing root never matches.
TEST(DestinationRanker, ProjectRuleAsksForRepositoryOnlyOfAnEnclosingFolder) {
  const RecordingRepositoryTest recording;
  const DestinationRanker asking = recording.ranker();
  AgentSession named = session("n");
  named.folderName = "app";
  const struct {
    AgentSession session;
    std::optional<std::string> root;
    bool same;
  } cases[] = {
      {session("a", "/w/app"), "/w/app/", true},
      {session("b", "/w/app/ios"), "/w/app", true},
      {session("c", "/w/./app/x/.."), "/w/app", true},
      {session("d", "~/app"), "/Users/me/app", true},
      {session("e", "/w/apple"), "/w/app", false},
      {session("f", "/w"), "/w/app", true},
      {session("g", "/v"), "/v/app", false},
      {session("h", "/w/app"), std::nullopt, false},
      {named, "/w/app", true},
      {named, "/w/other", false},
  };
  for (const auto& c : cases) EXPECT_EQ(asking.isSameProject(c.session, c.root), c.same) << c.session.id;
  // Only the enclosing folders "/w" and "/v" were asked about, once each and in order; equal or
  // nested folders and "/w/apple" never reach the check.
  EXPECT_EQ(*recording.asked, (std::vector<std::string>{"/w", "/v"}));
}

TEST(DestinationRanker, RelativeTimeCutsTowardZero) {
  const struct {
    double seconds;
    const char* text;
  } cases[] = {{59, "just now"}, {60, "1 min ago"}, {3599, "59 min ago"}, {3600, "1 h ago"},
               {86399, "23 h ago"}, {86400, "1 d ago"}, {-5, "just now"}, {3 * 86400 + 5, "3 d ago"}};
  // Times are truncated, not rounded: 3599 s is "59 min ago" and 86399 s is "23 h ago"; a future
  // time reads "just now".
  for (const auto& c : cases) EXPECT_EQ(ranker.relativeTime(ago(c.seconds)), c.text) << c.seconds;
}

TEST(DestinationRanker, SuggestsAndJudgesConfidence) {
  // No sessions, with and without a root.
  for (const TicketContext& ticket : {TicketContext{}, TicketContext{"/w/app", {}, {}}}) {
    const DestinationPlan empty = ranker.plan({}, {}, ticket, std::nullopt);
    // With no sessions there is nothing to suggest, both extras are offered and the plan is not
    // confident.
    EXPECT_EQ(empty, (DestinationPlan{{}, {}, {}, {Extra::newChat, Extra::clipboardOnly}, false}));
  }
  // One session, no root: suggested whatever its score.
  const DestinationPlan lone = ranker.plan({session("s", "/x")}, {}, {}, std::nullopt);
  ASSERT_TRUE(lone.suggested);
  EXPECT_EQ(lone.suggested->score, 0);
  EXPECT_TRUE(lone.confident);
  EXPECT_EQ(lone.extras, std::vector<Extra>{Extra::clipboardOnly});
  EXPECT_EQ(lone.suggested->reason, std::nullopt);
  // One session outside the project and not chosen: nothing suggested.
  const DestinationPlan outside = ranker.plan({session("s", "/x")}, {}, {"/w/app", {}, {}}, std::nullopt);
  EXPECT_FALSE(outside.suggested);
  EXPECT_FALSE(outside.confident);
  ASSERT_EQ(outside.others.size(), 1u);
  EXPECT_EQ(outside.extras, (std::vector<Extra>{Extra::newChat, Extra::clipboardOnly}));
  // ...unless it was chosen last.
  const DestinationPlan chosen = ranker.plan({session("s", "/x")}, {}, {"/w/app", {}, {}}, "s");
  ASSERT_TRUE(chosen.suggested);
  EXPECT_EQ(chosen.extras, (std::vector<Extra>{Extra::newChat, Extra::clipboardOnly}));

  // The first in the project (40) plus recency; the second outside it,
  // with a file match (25) when it scores that much, plus recency.
  const auto pair = [](double first, double second) {
    // Sets focus so recency is worth exactly points: at(5) is 15 minutes ago and scores 20 - 15 =
    // 5. So pair(45, 25) gives a 40 + 5 and b a file match plus at(0), 20 minutes ago, for 0.
    const auto at = [](double points) { return ago((20 - points) * 60); };
    AgentSession a = session("a", "/w/app"), b = session("b", "/x");
    a.lastFocused = at(first - 40);
    SessionSignals bSignals;
    if (second >= 25) bSignals.recentFiles = {"F.swift"};
    if (second > 0) b.lastFocused = at(second >= 25 ? second - 25 : second);
    // b comes first in the input; it comes out in others only because of its lower score.
    const DestinationPlan plan = ranker.plan({b, a}, {{"b", bSignals}}, {"/w/app", {}, {"F.swift"}}, std::nullopt);
    EXPECT_NEAR(plan.suggested->score, first, 1e-6);
    EXPECT_NEAR(plan.others.at(0).score, second, 1e-6);
    return plan.confident;
  };
  // The cases fit a rule of a top score of at least 45 with a lead of at least 20: 44.9 fails on
  // the first part and a lead of 19 fails on the second.
  EXPECT_TRUE(pair(45, 25));
  EXPECT_FALSE(pair(44.9, 0));
  EXPECT_FALSE(pair(60, 41));
  EXPECT_TRUE(pair(60, 40));
}

TEST(DestinationRanker, SortsByScoreThenIdAndSplitsByProject) {
  const std::vector<AgentSession> sessions = {session("c", "/x"), session("b", "/w/app/x"), session("e", "/x"),
                                              session("a", "/x"), session("d", "/w/app")};
  const DestinationPlan plan = ranker.plan(sessions, {{"c", {.recentFiles = {"Login.swift"}}}},
                                           {"/w/app", {}, {"Login.swift"}}, std::nullopt);
  std::vector<std::string> ids;
  for (const RankedDestination& d : plan.all()) ids.push_back(d.id());
  // b and d tie at 40 in the project and are ordered by id. c's file match (25) puts it ahead of a
  // and e, which tie at 0.
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "d", "c", "a", "e"}));
  // With b suggested, only d remains in the same-project list.
  EXPECT_EQ(plan.sameProject.size(), 1u);
  EXPECT_EQ(plan.suggested->reason, "Open in this project");
  // A top score of 40 is below the level the confident cases reach.
  EXPECT_FALSE(plan.confident);
}

TEST(DestinationRanker, ReasonsInOrder) {
  const TicketContext ticket{"/w/app", {}, {"src/screens/LoginScreen.tsx"}};
  AgentSession s = session("s", "/w/app");
  s.lastFocused = ago(120);
  const auto reason = [&](const AgentSession& one, const SessionSignals& signals, bool chosen) {
    return ranker.plan({one}, {{"s", signals}}, ticket, chosen ? std::optional<std::string_view>("s") : std::nullopt)
        .suggested->reason;
  };
  // Reasons are tried in this order: work on a ticket file, then where the last one went, then the
  // project, then last activity. The file is named by the ticket's path, not the session's
  // lower-case name, and its time comes from lastActivity (7200 s is "2 h"), not from the focus
  // time.
  EXPECT_EQ(reason(s, {.lastActivity = ago(7200), .recentFiles = {"loginscreen.tsx"}}, true),
            "Working on src/screens/LoginScreen.tsx 2 h ago");
  EXPECT_EQ(reason(s, {.recentFiles = {"loginscreen.tsx"}}, true), "Working on src/screens/LoginScreen.tsx");
  EXPECT_EQ(reason(s, {}, true), "Where you sent the last one");
  EXPECT_EQ(reason(s, {}, false), "Open in this project");
  const DestinationPlan away = ranker.plan({session("s", "/x")}, {{"s", {.lastActivity = ago(120)}}}, {}, {});
  // Outside any project the reason falls back to lastActivity, 120 s giving "2 min".
  EXPECT_EQ(away.suggested->reason, "Last active 2 min ago");
}

// Cases cover titles and subtitles. A window opener's title is the window title, or the folder
// name once in a project. A signals title replaces "<client> in <folder>" and moves the folder
// into the subtitle. A host app with the client's own name gives an empty subtitle. A recent focus
// adds "10 min ago". A conversation title is used when signals give none. Claude Desktop, found by
// bundle id or host, shows "Claude: <window>" unless the window is just "Claude". An empty window
// title, unlike a missing one, leaves the title empty.
TEST(DestinationRanker, TitlesAndSubtitles) {
  const auto with = [](AgentClient client, std::optional<std::string> folder, std::string hostApp) {
    AgentSession s = session("s", std::move(folder), client);
    s.hostApp = std::move(hostApp);
    return s;
  };
  AgentSession window = with(AgentClient::cursor, std::nullopt, "Cursor");
  window.opener = ConversationOpener::window("app — Cursor");
  window.windowTitle = "app — Cursor";
  AgentSession windowInProject = window;
  windowInProject.workingDirectory = "/w/app";
  AgentSession ownByBundle = with(AgentClient::claudeDesktop, std::nullopt, "Something");
  ownByBundle.hostBundleID = "com.anthropic.claudefordesktop";
  AgentSession ownWithWindow = with(AgentClient::claudeDesktop, std::nullopt, "Claude");
  ownWithWindow.windowTitle = "Plans";
  AgentSession ownWindowIsApp = ownWithWindow;
  ownWindowIsApp.windowTitle = "Claude";
  AgentSession elsewhere = with(AgentClient::codex, std::nullopt, "iTerm2");
  elsewhere.windowTitle = "";
  AgentSession recent = with(AgentClient::codex, "/w/app", "iTerm2");
  recent.lastFocused = ago(600);
  AgentSession conversationTitled = with(AgentClient::codex, "/w/app", "Codex");
  conversationTitled.conversationTitle = "From catalog";

  const struct {
    AgentSession session;
    std::optional<std::string> title;
    const char* wantTitle;
    const char* wantSubtitle;
  } cases[] = {
      {window, "ignored", "app — Cursor", "The chat open in this window"},
      {windowInProject, {}, "app", "The chat open in this window"},
      {with(AgentClient::claudeCode, "/w/app", "Terminal"), {}, "Claude Code in app", "Terminal"},
      {with(AgentClient::claudeCode, "/w/app", "Claude Code"), "", "Claude Code in app", ""},
      {with(AgentClient::claudeCode, "/w/app", "Terminal"), "Fix login", "Fix login", "app \u00B7 Terminal"},
      {with(AgentClient::claudeCode, "/w/app", "Terminal"), "app", "app", "Terminal"},
      {recent, {}, "Codex in app", "iTerm2 \u00B7 10 min ago"},
      {conversationTitled, {}, "From catalog", "app"},
      {ownByBundle, "Plans", "Claude: Plans", "The chat open in Something now"},
      {ownWithWindow, {}, "Claude: Plans", "The chat open in Claude now"},
      {ownWindowIsApp, {}, "Claude", "The chat open in Claude now"},
      {elsewhere, {}, "", "iTerm2"},
      {with(AgentClient::codex, std::nullopt, "iTerm2"), "Chat", "Chat", "iTerm2"},
      {with(AgentClient::codex, std::nullopt, "iTerm2"), {}, "Codex", "iTerm2"},
  };
  for (const auto& c : cases) {
    // The signals title, under id "s", is ignored for the window case, where the window title
    // wins.
    const DestinationPlan plan = ranker.plan({c.session}, {{"s", {.title = c.title}}}, {}, std::nullopt);
    EXPECT_EQ(plan.suggested->title, c.wantTitle) << c.wantTitle;
    EXPECT_EQ(plan.suggested->subtitle, c.wantSubtitle) << c.wantTitle;
  }
}

}  // namespace
}  // namespace Kestrel::DestinationRankerTests
