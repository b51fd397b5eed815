/*
 * Tests ConversationCatalog::assemble. It turns a snapshot of the desktop (processes with parents,
 * ttys, folders and arguments, running apps, focus times, transcripts, live records, Codex
 * threads, chat logs, editor windows and MCP setup) into AgentSession entries, per-session signals
 * and counts per kind. Desk builds that CatalogInput call by call, each builder returning itself
 * so a case reads as one chain. expectCases assembles each case, renders every session with
 * line(), and compares the lines, the counts and an optional check. A golden test compares a full
 * working desktop with a fixture file, and SmallRules pins the helper functions.
 */
#include "KestrelCore/SessionDiscovery/ConversationCatalog.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "KestrelCore/Agents/ConversationLinks.hpp"
#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ConversationCatalogTests {
namespace {

const Date noon = Date::fromSecondsSince1970(1'773'144'000);  // 2026-03-10 12:00 UTC

// Counts back from noon in seconds, and fractional hours work: hoursAgo(0.5) is 1800 seconds
// before noon. Because input.now is noon, every staleness rule in the cases is measured against
// these values.
Date hoursAgo(double hours) { return Date::fromSecondsSince1970(noon.secondsSince1970() - hours * 3600); }

// Bundle identifiers used alike by app(), window() and the focus map, so the catalog can match
// them to one another.
constexpr std::string_view terminalApp = "com.apple.Terminal", itermApp = "com.googlecode.iterm2",
                           cursorApp = "com.todesktop.230313mzl4w4u92";

// A desktop put together call by call: launchd, a Terminal window (pid 100)
// and whatever a case adds.
struct Desk {
  // now is pinned to noon and home is set, so "~" folders in processes and transcripts expand to
  // the same home path.
  CatalogInput input{.now = noon, .home = "/Users/ann"};

  // Every desk starts with pid 1 and the Terminal process at pid 100, so inTab shells have a
  // parent. Terminal is not a running app until terminalRunning() adds it.
  Desk() {
    process(1, 0, "launchd", std::nullopt);
    process(100, 1, "Terminal", std::nullopt);
  }

  // tty defaults to ttys001, and passing std::nullopt makes a process with no terminal, as apps
  // and embedded agents are. cwd and args are stored only when given, keyed by pid.
  Desk& process(std::int64_t pid, std::int64_t ppid, std::string name, std::optional<std::string> tty = "ttys001",
                std::optional<std::string> cwd = std::nullopt, std::optional<std::string> args = std::nullopt) {
    input.processes.push_back(ProcessRow::make(pid, ppid, std::move(tty), std::move(name)));
    if (cwd) input.cwds[pid] = *cwd;
    if (args) input.args[pid] = *args;
    return *this;
  }
  // An agent in a shell tab of the Terminal (the shell's pid is the agent's
  // plus 1000).
  Desk& inTab(std::int64_t pid, std::string name, std::optional<std::string> cwd = std::nullopt) {
    // For example, inTab(300, "claude") adds zsh 1300 under pid 100 and claude 300 under 1300,
    // both on ttys001.
    process(pid + 1000, 100, "zsh");
    return process(pid, pid + 1000, std::move(name), "ttys001", std::move(cwd));
  }
  // The pid ties the app to its process in the tree; an app added without one can only be found by
  // bundle ID.
  Desk& app(std::string_view bundleID, std::string name, std::optional<std::int64_t> pid = std::nullopt) {
    input.runningApps.push_back({std::string(bundleID), std::move(name), pid});
    return *this;
  }
  Desk& terminalRunning() { return app(terminalApp, "Terminal", 100); }
  // named sets titleIsNamed, which lets this transcript's title beat the Claude app's own title
  // for a linked conversation.
  Desk& transcript(std::string id, std::string cwd, std::optional<Date> last, std::optional<std::string> title,
                   bool named = false) {
    SessionSignals signals;
    signals.title = std::move(title);
    signals.lastActivity = last;
    signals.titleIsNamed = named;
    input.claudeTranscripts.push_back({std::move(id), std::move(cwd), std::move(signals)});
    return *this;
  }
  // Records are keyed by pid, so a second call for the same pid replaces the first. entrypoint
  // defaults to "cli"; "claude-desktop" marks a process that serves the app, which the cases show
  // is then not listed as a command-line session.
  Desk& live(std::int64_t pid, std::string sessionID, std::optional<std::string> name = std::nullopt,
             bool derived = false, std::optional<std::string> status = std::nullopt,
             std::optional<std::string> entrypoint = "cli") {
    ClaudeLiveSession record;
    record.pid = pid;
    record.sessionID = std::move(sessionID);
    record.name = std::move(name);
    record.nameIsDerived = derived;
    record.status = std::move(status);
    record.entrypoint = std::move(entrypoint);
    input.claudeLive[pid] = std::move(record);
    return *this;
  }
  // The title is "thread " plus the id's first four characters, e.g. "thread 0199" for every
  // uuid(n).
  Desk& thread(std::string id, CodexThread::Kind kind, std::optional<std::string> cwd, std::optional<Date> last,
               std::optional<Date> started = std::nullopt) {
    // Fields go in the order id, cwd, kind, title, start, last activity; the same id pushed twice
    // appears twice in input.codex.
    input.codex.push_back({id, std::move(cwd), kind, "thread " + id.substr(0, 4), started, last});
    return *this;
  }
  // cli is the session id of the command-line conversation behind this app conversation. The cases
  // match it against transcripts, live records and --resume arguments.
  Desk& conversation(std::string sessionID, std::optional<Date> last, std::optional<std::string> cli = std::nullopt,
                     std::optional<std::string> title = std::nullopt, std::optional<std::string> cwd = std::nullopt) {
    input.claudeApp.push_back({std::move(sessionID), std::move(cli), std::move(cwd), std::move(title), last, std::nullopt});
    return *this;
  }
  Desk& window(AgentClient client, std::string app, std::string_view bundleID, std::string title) {
    input.editorWindows.push_back({client, std::move(app), std::string(bundleID), std::move(title)});
    return *this;
  }
  // Lets a case edit fields no other builder covers, such as mcp, focus or chats.
  Desk& with(const std::function<void(CatalogInput&)>& change) {
    change(input);
    return *this;
  }
};

// A session as one line: id, host, opener, title, and whether it reaches
// the MCP server.
std::string line(const AgentSession& session) {
  // For example "claudeCode:t1 @Terminal tab \"Title\" mcp"; the title and " mcp" appear only when
  // present.
  std::string text = session.id + " @" + session.hostApp + " " + std::string(session.opener.logName());
  if (session.conversationTitle) text += " \"" + *session.conversationTitle + "\"";
  if (session.hasMCP) text += " mcp";
  return text;
}

// Pads n to twelve digits in the last group: uuid(1) is "0199a213-81c0-7800-8aa1-000000000001", 36
// characters, plus the terminating zero that fills the 37-byte buffer.
std::string uuid(int n) {
  char text[37];
  std::snprintf(text, sizeof text, "0199a213-81c0-7800-8aa1-%012d", n);
  return text;
}

// what labels failures; check, when set, inspects fields that line() does not show.
struct Case {
  const char* what;
  Desk desk;
  std::vector<std::string> lines;
  std::map<std::string, std::int64_t> counts;
  std::function<void(const CatalogResult&)> check = nullptr;
};

// Runs every case through a fresh assemble and reports each failure with its label, so one bad
// case does not hide the others.
template <std::size_t N>
void expectCases(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    const CatalogResult result = ConversationCatalog::assemble(c.desk.input);
    std::vector<std::string> lines;
    for (const AgentSession& session : result.sessions) lines.push_back(line(session));
    EXPECT_EQ(lines, c.lines) << c.what;
    EXPECT_EQ(result.counts, c.counts) << c.what;
    if (c.check) c.check(result);
  }
}

// A Claude Code process `depth` parents below the Terminal.
Desk nested(int depth) {
  Desk desk;
  std::int64_t parent = 100;
  for (int level = 1; level < depth; ++level) {
    desk.process(200 + level, parent, "sh", std::nullopt);
    parent = 200 + level;
  }
  desk.process(300, parent, "claude", "ttys002", "/w");
  return desk;
}

TEST(ConversationCatalog, CommandLineSessions) {
  // In the first case the three folder spellings normalise to one, so the two transcripts share
  // three processes. t1, the later, goes to pid 300, t2 to 301, and 302 has none left, so its
  // session id is its pid. A session whose process has no transcript or thread, as in the Codex
  // app-and-subagent case, is likewise named by pid.
  const Case cases[] = {
      {"transcripts go to processes of one folder in pid order, latest first; the folder forms normalise alike",
       Desk()
           .terminalRunning()
           .inTab(300, "claude", "/Users/ann/app")
           .inTab(301, "claude", "/Users/ann/app/")
           .inTab(302, "claude", "~/app")
           .transcript("t2", "/Users/ann/app/", hoursAgo(3), "Add tests")
           .transcript("t1", "/Users/ann/app", hoursAgo(2), "Fix checkout")
           .with([](CatalogInput& in) { in.mcp.claudeProjects = {"/Users/ann/app"}; }),
       {"claudeCode:t1 @Terminal tab \"Fix checkout\" mcp", "claudeCode:t2 @Terminal tab \"Add tests\" mcp",
        "claudeCode:302 @Terminal tab mcp"},
       {{"claudeCLI", 3}}},
      {"two Codex processes keep the two latest terminal threads, the earlier started to the lower pid",
       Desk()
           .inTab(310, "codex", "/w")
           .inTab(311, "codex", "/w/.")
           .thread(uuid(1), CodexThread::Kind::cli, "/w", hoursAgo(5), hoursAgo(6))  // replaced below
           .thread(uuid(1), CodexThread::Kind::cli, "/w", hoursAgo(1), hoursAgo(1.5))
           .thread(uuid(2), CodexThread::Kind::cli, "/w", hoursAgo(2), hoursAgo(4))
           .thread(uuid(3), CodexThread::Kind::cli, "/w", hoursAgo(3), hoursAgo(9))
           .thread(uuid(4), CodexThread::Kind::app, "/w", hoursAgo(0.5))
           .with([](CatalogInput& in) { in.mcp.clients = {AgentClient::codex}; }),
       {"codex:" + uuid(2) + " @Terminal tab \"thread 0199\" mcp", "codex:" + uuid(1) + " @Terminal tab \"thread 0199\" mcp"},
       {{"codexCLI", 2}},
       [](const CatalogResult& result) {
         // uuid(1) is given twice and the later entry, active an hour ago and started 1.5 hours
         // ago, is the one kept. The two latest cli threads are uuid(1) and uuid(2). uuid(2)
         // started four hours ago, earlier than uuid(1), so it goes to pid 310 and is listed
         // first. The app thread uuid(4) is newer but not paired.
         EXPECT_EQ(result.signals.at("codex:" + uuid(2)).lastActivity, hoursAgo(2));
         EXPECT_EQ(result.sessions[0].processID, 310);
         EXPECT_EQ(result.sessions[0].tty, "ttys001");
         EXPECT_EQ(result.sessions[0].workingDirectory, "/w");
       }},
      {"a Codex folder with only app and subagent threads pairs nothing",
       Desk()
           .inTab(310, "codex", "/w")
           .thread(uuid(1), CodexThread::Kind::app, "/w", hoursAgo(1))
           .thread(uuid(2), CodexThread::Kind::subagent, "/w", hoursAgo(1)),
       {"codex:310 @Terminal tab"},
       {{"codexCLI", 1}}},
      {"a child of the same agent is part of it; another agent below it is listed",
       Desk()
           .terminalRunning()
           .inTab(300, "claude", "/a")
           .process(301, 300, "claude", "ttys001", "/a")
           .process(302, 300, "codex", "ttys001", "/a"),
       {"claudeCode:300 @Terminal tab", "codex:302 @Terminal tab"},
       {{"claudeCLI", 1}, {"codexCLI", 1}}},
      {"a process serving the Claude app is no command-line session",
       Desk()
           .terminalRunning()
           .inTab(300, "claude", "/a")
           .live(300, "hosted", std::nullopt, false, std::nullopt, "claude-desktop")
           .inTab(301, "claude", "/a")
           .live(301, "mine"),
       {"claudeCode:mine @Terminal tab"},
       {{"claudeCLI", 1}}},
      {"live records: a given name wins, a derived one yields to the transcript; busy statuses mark busy",
       Desk()
           .terminalRunning()
           .inTab(300, "claude")
           .live(300, "s-named", "Fix login", false, "Thinking")
           .inTab(301, "claude")
           .live(301, "s-derived", "derived name", true, "idle")
           .inTab(302, "claude")
           .live(302, "s-bare", "Only name", true)
           .transcript("s-named", "/x", hoursAgo(1), "Transcript title")
           .transcript("s-derived", "/x", hoursAgo(1), "From transcript"),
       {"claudeCode:s-named @Terminal tab \"Fix login\"", "claudeCode:s-derived @Terminal tab \"From transcript\"",
        "claudeCode:s-bare @Terminal tab \"Only name\""},
       {{"claudeCLI", 3}},
       [](const CatalogResult& result) {
         // s-named's status Thinking counts as busy; its title comes from its given name, and its
         // activity from the matching transcript. s-derived, whose status is idle, is not busy.
         EXPECT_TRUE(result.signals.at("claudeCode:s-named").isBusy);
         EXPECT_EQ(result.signals.at("claudeCode:s-named").title, "Fix login");
         EXPECT_EQ(result.signals.at("claudeCode:s-named").lastActivity, hoursAgo(1));
         EXPECT_FALSE(result.signals.at("claudeCode:s-derived").isBusy);
       }},
      {"two processes of one conversation give one session, counted once",
       Desk().terminalRunning().inTab(300, "claude").live(300, "same").inTab(301, "claude").live(301, "same"),
       {"claudeCode:same @Terminal tab"},
       {{"claudeCLI", 1}}},
      {"a terminal fourteen processes up is the host",
       nested(14).app(terminalApp, "Terminal").app(itermApp, "iTerm2"),
       {"claudeCode:300 @Terminal tab"},
       {{"claudeCLI", 1}}},
      {"fifteen up it is not: two running terminals leave no host",
       nested(15).app(terminalApp, "Terminal").app(itermApp, "iTerm2"),
       {"claudeCode:300 @Terminal app"},
       {{"claudeCLI", 1}},
       [](const CatalogResult& result) { EXPECT_EQ(result.sessions[0].hostBundleID, std::nullopt); }},
      {"fifteen up with one running terminal: that terminal",
       nested(15).app(itermApp, "iTerm2").with([](CatalogInput& in) { in.focus[std::string(itermApp)] = hoursAgo(1); }),
       {"claudeCode:300 @iTerm tab"},
       {{"claudeCLI", 1}},
       [](const CatalogResult& result) { EXPECT_EQ(result.sessions[0].lastFocused, hoursAgo(1)); }},
      {"chat records pair by folder or project hash, per agent; Qwen Code counts as qwen",
       Desk()
           .inTab(320, "gemini", "/Users/ann/shop")
           .inTab(321, "qwen", "/q")
           .inTab(322, "gemini", "/empty")
           .with([](CatalogInput& in) {
             // g1 names no folder, only the project hash of the shop folder, and still pairs with
             // gemini 320. q-wrong is a qwenCode record, so gemini 322 at /empty stays unpaired
             // and is named by pid. q1's "/q/" normalises to match qwen 321.
             in.chats.push_back({AgentClient::gemini, "g1", "Gemini chat", std::nullopt,
                                 ChatLogs::projectHash("/Users/ann/shop"), std::nullopt, hoursAgo(1)});
             in.chats.push_back({AgentClient::qwenCode, "q-wrong", "not for gemini", "/empty", std::nullopt,
                                 std::nullopt, hoursAgo(1)});
             in.chats.push_back({AgentClient::qwenCode, "q1", "Qwen chat", "/q/", std::nullopt, std::nullopt, std::nullopt});
           }),
       {"gemini:g1 @Terminal tab \"Gemini chat\"", "qwenCode:q1 @Terminal tab \"Qwen chat\"", "gemini:322 @Terminal tab"},
       {{"gemini", 2}, {"qwen", 1}}},
      {"nothing in, nothing out", Desk(), {}, {}},
  };
  expectCases(cases);
}

// Claude app conversations local_c0 (an hour ago) to local_c9 (ten hours ago).
Desk claudeAppWithTen() {
  Desk desk;
  desk.app(ConversationLinks::claudeBundleID, "Claude", 800);
  for (int i = 0; i < 10; ++i) desk.conversation("local_c" + std::to_string(i), hoursAgo(i + 1));
  return desk;
}

TEST(ConversationCatalog, OtherSources) {
  // Only local_c0 to local_c7 are expected; local_c8 and local_c9, nine and ten hours old, are
  // past the eight-entry cap.
  std::vector<std::string> eight;
  for (int i = 0; i < 8; ++i) eight.push_back("claudeDesktop:local_c" + std::to_string(i) + " @Claude link");
  // local_live is twenty days old but still listed, because live record 801 serves the app and its
  // sessionID matches the conversation's cli id. The app's own entry follows the conversations,
  // making nine claudeApp entries and one app.
  std::vector<std::string> eightAndLive = eight;
  eightAndLive.push_back("claudeDesktop:local_live @Claude link");
  eightAndLive.push_back("claudeDesktop:app @Claude app");
  std::vector<std::string> codexEight;
  // uuid(1) to uuid(8), the eight latest app threads; uuid(9), nine hours old, falls outside.
  for (int i = 1; i <= 8; ++i) codexEight.push_back("codex:thread:" + uuid(i) + " @Codex link \"thread 0199\"");

  // In the stale case only local_old and local_nostream are dropped. Conversations older than
  // seven days stay only when a claude process passes their cli id to --resume together with
  // stream-json, given as "=abc" or after two spaces. --resume without stream-json, or from a
  // codex process, does not keep them. local_week, at seven days, and local_none, with no
  // activity, stay. other_id lacks the local_ prefix and opens as the app rather than as a link.
  const Case cases[] = {
      {"agents inside another app: one session per agent and app, none inside terminals, agent apps or IDEs",
       Desk()
           .terminalRunning()
           .app("com.example.notes", "Notes", 500)
           .app("com.apple.dt.Xcode", "Xcode", 600)
           .app("com.jetbrains.intellij", "IntelliJ IDEA", 610)
           .app("com.example.mail", "Mail", 700)
           .process(500, 1, "Notes", std::nullopt)
           .process(501, 500, "claude", std::nullopt)
           .process(502, 500, "claude", std::nullopt)
           .process(503, 501, "zsh", std::nullopt)
           .process(504, 503, "codex", std::nullopt)
           .process(600, 1, "Xcode", std::nullopt)
           .process(601, 600, "claude", std::nullopt)
           .process(610, 1, "idea", std::nullopt)
           .process(611, 610, "codex", std::nullopt)
           .process(120, 100, "claude", std::nullopt)
           .process(700, 1, "Mail", std::nullopt)
           .process(701, 700, "claude", "ttys003")  // a command-line session already
           .with([](CatalogInput& in) {
             // Notes hosts two claude processes and a codex one below a shell, yet only one
             // session per agent appears. Claude in Xcode, codex in IntelliJ and claude 120 under
             // the Terminal are not embedded. Focus on Notes supplies both sessions' lastFocused
             // and the signals' lastActivity.
             in.focus["com.example.notes"] = hoursAgo(2);
             in.mcp.clients = {AgentClient::codex};
           }),
       {"claudeCode:701 @Terminal tab", "claudeCode:app:com.example.notes @Notes app \"Claude Code in Notes\"",
        "codex:app:com.example.notes @Notes app \"Codex in Notes\" mcp"},
       {{"claudeCLI", 1}, {"embedded", 2}},
       [](const CatalogResult& result) {
         const SessionSignals& signals = result.signals.at("codex:app:com.example.notes");
         EXPECT_EQ(signals.title, "Codex in Notes");
         EXPECT_EQ(signals.lastActivity, hoursAgo(2));
         EXPECT_EQ(result.sessions[1].lastFocused, hoursAgo(2));
       }},
      {"the Claude app lists its eight latest conversations and every live one besides",
       claudeAppWithTen()
           .conversation("local_live", hoursAgo(20 * 24), "cli-live")
           .live(801, "cli-live", std::nullopt, false, std::nullopt, "claude-desktop"),
       eightAndLive,
       {{"claudeApp", 9}, {"apps", 1}}},
      {"stale conversations only when live (by --resume of a stream-json line); no activity is not stale",
       Desk()
           .app(ConversationLinks::claudeBundleID, "Claude")
           .conversation("other_id", hoursAgo(1))
           .conversation("local_week", hoursAgo(7 * 24))
           .conversation("local_resumed", hoursAgo(8 * 24), "abc")
           .conversation("local_spaced", hoursAgo(8 * 24), "def")
           .conversation("local_old", hoursAgo(8 * 24))
           .conversation("local_nostream", hoursAgo(8 * 24), "ghi")
           .conversation("local_codex", hoursAgo(8 * 24), "jkl")
           .conversation("local_none", std::nullopt)
           .process(820, 1, "claude", std::nullopt, std::nullopt, "claude -p --output-format stream-json --resume=abc")
           .process(821, 1, "claude", std::nullopt, std::nullopt, "claude --output-format stream-json --resume  def")
           .process(822, 1, "claude", std::nullopt, std::nullopt, "claude --resume ghi")
           .process(823, 1, "codex", std::nullopt, std::nullopt, "codex --json stream-json --resume jkl"),
       {"claudeDesktop:other_id @Claude app", "claudeDesktop:local_week @Claude link",
        "claudeDesktop:local_resumed @Claude link", "claudeDesktop:local_spaced @Claude link",
        "claudeDesktop:local_none @Claude link", "claudeDesktop:app @Claude app"},
       {{"claudeApp", 5}, {"apps", 1}}},
      {"Claude app titles: a named transcript's wins, else the app's; the later activity; busy from live records",
       Desk()
           .app(ConversationLinks::claudeBundleID, "Claude")
           .conversation("local_a", hoursAgo(3), "t-named", "App title", "/Users/ann/app/")
           .conversation("local_b", hoursAgo(4), "t-plain", "App B")
           .conversation("local_c", hoursAgo(5), "t-c")
           .transcript("t-named", "/Users/ann/app", hoursAgo(1), "Renamed", true)
           .transcript("t-plain", "/Users/ann/app", hoursAgo(9), "plain")
           .transcript("t-c", "/Users/ann/app", std::nullopt, "From transcript")
           .live(830, "t-plain", std::nullopt, false, "Working")
           .with([](CatalogInput& in) { in.mcp.claudeProjects = {"/Users/ann/app"}; }),
       {"claudeDesktop:local_a @Claude link \"Renamed\" mcp", "claudeDesktop:local_b @Claude link \"App B\"",
        "claudeDesktop:local_c @Claude link \"From transcript\"", "claudeDesktop:app @Claude app"},
       {{"claudeApp", 3}, {"apps", 1}},
       [](const CatalogResult& result) {
         // For local_a, the named transcript's hour-old activity is later than the app's three
         // hours, so it wins, as does its title. For local_b the app's four hours beat the
         // transcript's nine. Live record 830 on t-plain, status Working, makes local_b busy. The
         // session keeps the cli id as conversationID, but its link uses the app's conversation
         // id.
         EXPECT_EQ(result.signals.at("claudeDesktop:local_a").lastActivity, hoursAgo(1));
         EXPECT_EQ(result.signals.at("claudeDesktop:local_b").lastActivity, hoursAgo(4));
         EXPECT_TRUE(result.signals.at("claudeDesktop:local_b").isBusy);
         EXPECT_FALSE(result.signals.at("claudeDesktop:local_a").isBusy);
         EXPECT_EQ(result.sessions[0].conversationID, "t-named");
         EXPECT_EQ(result.sessions[0].opener, ConversationOpener::url("claude://code/continue?session=local_a"));
       }},
      {"the Codex app lists eight UUID threads; an id that is no UUID takes no place",
       Desk()
           .app(ConversationLinks::codexBundleID, "Codex")
           .thread("thread-x", CodexThread::Kind::app, "/w", hoursAgo(0.5))
           .with([](CatalogInput& in) {
             // Nine app threads, uuid(i) active i hours ago, and a cli thread at six minutes that
             // the Codex app list must skip. thread-x is the newest app thread but is no UUID.
             for (int i = 1; i <= 9; ++i) {
               in.codex.push_back({uuid(i), "/w", CodexThread::Kind::app, "thread 0199", std::nullopt, hoursAgo(i)});
             }
             in.codex.push_back({uuid(20), "/w", CodexThread::Kind::cli, "t", std::nullopt, hoursAgo(0.1)});
           }),
       codexEight,
       {{"codexApp", 8}}},
      {"the Codex app's link is lower case; stale threads leave the app itself",
       Desk()
           .app(ConversationLinks::codexBundleID, "Codex")
           .thread("3F2504E0-4F89-11D3-9A0C-0305E82C3301", CodexThread::Kind::app, "/w", hoursAgo(7 * 24))
           .thread(uuid(1), CodexThread::Kind::app, "/w", hoursAgo(8 * 24)),
       {"codex:thread:3F2504E0-4F89-11D3-9A0C-0305E82C3301 @Codex link \"thread 3F25\""},
       {{"codexApp", 1}},
       [](const CatalogResult& result) {
         // The id and title keep their upper case, but the link is lower-cased. The thread active
         // seven days ago stays, while uuid(1) at eight days is dropped.
         EXPECT_EQ(result.sessions[0].opener, ConversationOpener::url("codex://threads/3f2504e0-4f89-11d3-9a0c-0305e82c3301"));
       }},
      {"no listable Codex thread: the Codex app itself",
       Desk().app(ConversationLinks::codexBundleID, "Codex").thread(uuid(1), CodexThread::Kind::app, "/w", hoursAgo(9 * 24)),
       {"codex:app @Codex app"},
       {{"apps", 1}}},
      {"editor windows: repeats numbered, eight per agent, and an agent with windows gets no app entry",
       Desk()
           .app(cursorApp, "Cursor")
           .app("com.microsoft.VSCode", "Code")
           .app(ConversationLinks::claudeBundleID, "Claude")
           .window(AgentClient::cursor, "Cursor", cursorApp, "cart.ts — shop")
           .window(AgentClient::cursor, "Cursor", cursorApp, "shop")
           .window(AgentClient::cursor, "Cursor", cursorApp, "● api.ts — shop — Cursor")
           .window(AgentClient::cursor, "Cursor", cursorApp, "Cursor")
           .window(AgentClient::cursor, "Cursor", cursorApp, "a — one")
           .window(AgentClient::cursor, "Cursor", cursorApp, "b — two")
           .window(AgentClient::cursor, "Cursor", cursorApp, "c — three")
           .window(AgentClient::cursor, "Cursor", cursorApp, "d — four")
           .window(AgentClient::cursor, "Cursor", cursorApp, "e — five")
           .window(AgentClient::claudeDesktop, "Claude", ConversationLinks::claudeBundleID, "Claude")
           .with([](CatalogInput& in) { in.mcp.clients = {AgentClient::cursor}; }),
       {"cursor:window:shop @Cursor window mcp", "cursor:window:shop#2 @Cursor window mcp",
        "cursor:window:shop#3 @Cursor window mcp", "cursor:window:Cursor @Cursor window mcp",
        "cursor:window:one @Cursor window mcp", "cursor:window:two @Cursor window mcp",
        "cursor:window:three @Cursor window mcp", "cursor:window:four @Cursor window mcp",
        "claudeDesktop:window:Claude @Claude window", "vscode:app @Code app", "claudeDesktop:app @Claude app"},
       {{"editors", 9}, {"apps", 2}},
       [](const CatalogResult& result) {
         // "cart.ts — shop" gives folder shop, and the repeats "shop" and "● api.ts — shop —
         // Cursor" become shop#2 and shop#3. The window titled just "Cursor" has no folder. Of a
         // to e only four are listed, filling Cursor's eight. Window sessions get no signals
         // entry, and Cursor, having windows, gets no cursor:app line.
         EXPECT_EQ(result.sessions[0].folderName, "shop");
         EXPECT_EQ(result.sessions[0].windowTitle, "cart.ts — shop");
         EXPECT_EQ(result.sessions[0].opener, ConversationOpener::window("cart.ts — shop"));
         EXPECT_EQ(result.sessions[3].folderName, std::nullopt);
         EXPECT_FALSE(result.signals.contains("cursor:window:shop"));
       }},
      {"running agent apps: only the Claude app, Codex and app-only agents, in agent order",
       Desk()
           .app("ai.elementlabs.lmstudio", "LM Studio")
           .app(cursorApp, "Cursor")
           .app("dev.zed.Zed", "Zed")
           .app(ConversationLinks::codexBundleID, "Codex"),
       {"codex:app @Codex app", "cursor:app @Cursor app", "zed:app @Zed app", "lmStudio:app @LM Studio app"},
       {{"apps", 4}}},
  };
  // The last case expects agent apps in a fixed agent order, not the order they were added, with
  // the unrelated running apps absent.
  expectCases(cases);
}

// A working day's desktop: the Terminal with two Claude Code tabs, Codex and
// Gemini CLI under node; Claude Code in Cursor's integrated terminal and
// inside a notes app; the Claude app with a conversation it runs through
// Claude Code; the Codex app; Cursor's windows.
CatalogInput workingDesktop() {
  // The default tree is cleared so this desktop can place the Terminal at pid 400, with login and
  // zsh between it and the first claude.
  Desk desk;
  const std::string claudeApp(ConversationLinks::claudeBundleID), codexApp(ConversationLinks::codexBundleID);
  desk.input.processes.clear();
  desk.process(1, 0, "launchd", std::nullopt)
      .process(400, 1, "Terminal", std::nullopt)
      .process(410, 400, "login", "ttys001")
      .process(411, 410, "zsh", "ttys001")
      .process(412, 411, "claude", "ttys001", "/Users/ann/shop", "claude")
      .process(413, 412, "node", "ttys001", "/Users/ann/shop", "node /Users/ann/shop/node_modules/.bin/jest --watch")
      .process(420, 400, "zsh", "ttys002")
      .process(421, 420, "claude", "ttys002", "/Users/ann/shop/", "claude --continue")
      .process(430, 400, "zsh", "ttys003")
      .process(431, 430, "codex", "ttys003", "/Users/ann/shop", "codex")
      .process(440, 400, "zsh", "ttys004")
      .process(441, 440, "node", "ttys004", "/Users/ann/blog", "node /opt/homebrew/bin/gemini")
      .process(500, 1, "Cursor", std::nullopt)
      .process(510, 500, "Cursor Helper (Plugin)", std::nullopt)
      .process(511, 510, "zsh", "ttys005")
      .process(512, 511, "claude", "ttys005", "/Users/ann/api", "claude")
      .process(600, 1, "Notes", std::nullopt)
      .process(601, 600, "claude", std::nullopt, "/Users/ann", "claude -p --output-format json summarize")
      .process(700, 1, "Claude", std::nullopt)
      .process(701, 700, "claude", std::nullopt, "/Users/ann/shop",
               "claude --output-format stream-json --input-format stream-json --resume=5b1e3c0a-cli")
      .process(800, 1, "Codex", std::nullopt)
      .process(801, 800, "codex", std::nullopt, std::nullopt, "codex app-server");
  desk.app(terminalApp, "Terminal", 400)
      .app(cursorApp, "Cursor", 500)
      .app("com.example.notes", "Notes", 600)
      .app(claudeApp, "Claude", 700)
      .app(codexApp, "Codex", 800)
      .app("com.apple.finder", "Finder", 90);
  // 412's derived name gives way to its transcript's title, while 421's given name is kept. The
  // transcript 11aa22bb-old, thirty hours old in the same folder, has no process left to pair
  // with.
  desk.live(412, "2a7f19e3-shop", "dark mode toggle", true, "idle")
      .live(421, "9d0c7a55-live", "Fix cart totals", false, "busy")
      .transcript("9d0c7a55-live", "/Users/ann/shop", hoursAgo(0.1), "Cart totals are off by one")
      .transcript("2a7f19e3-shop", "/Users/ann/shop", hoursAgo(0.5), "Add a dark mode toggle")
      .transcript("11aa22bb-old", "/Users/ann/shop", hoursAgo(30), "Old work")
      .transcript("e4d3c2b1-api", "/Users/ann/api/", hoursAgo(1), "Paginate the orders endpoint")
      .transcript("5b1e3c0a-cli", "/Users/ann/shop", hoursAgo(2), "Review the checkout flow");
  // Set directly rather than through live(), because this record also needs cwd and hostSessionID,
  // which tie process 701 to conversation local_8c2f.
  desk.input.claudeLive[701] = {.pid = 701, .sessionID = "5b1e3c0a-cli", .cwd = "/Users/ann/shop",
                                .entrypoint = "claude-desktop", .hostSessionID = "local_8c2f", .status = "running"};
  // local_8c2f's cli id matches both record 701 and the --resume argument of process 701.
  desk.conversation("local_8c2f", hoursAgo(3), "5b1e3c0a-cli", "Checkout review", "/Users/ann/shop")
      .conversation("local_1e9a", hoursAgo(26), std::nullopt, "Release notes");
  // One cli thread for codex 431 in the shop folder, plus an app and a subagent thread in the api
  // folder.
  desk.thread("3f2504e0-4f89-11d3-9a0c-0305e82c3301", CodexThread::Kind::cli, "/Users/ann/shop", hoursAgo(0.2),
              hoursAgo(1))
      .thread("7c9e6679-7425-40de-944b-e07fc1f90ae7", CodexThread::Kind::app, "/Users/ann/api", hoursAgo(5))
      .thread("16fd2706-8baf-433b-82eb-8c7fada847da", CodexThread::Kind::subagent, "/Users/ann/api", hoursAgo(5));
  // The chat names no folder; it reaches gemini, running under node 441 in the blog folder,
  // through that folder's project hash.
  desk.input.chats.push_back({AgentClient::gemini, "c0ffee00-1111", "Write the launch post", std::nullopt,
                              ChatLogs::projectHash("/Users/ann/blog"), hoursAgo(1), hoursAgo(0.3)});
  desk.window(AgentClient::cursor, "Cursor", cursorApp, "CartView.tsx — shop")
      .window(AgentClient::cursor, "Cursor", cursorApp, "api — Cursor");
  desk.input.focus = {{std::string(terminalApp), hoursAgo(0.05)},
                      {std::string(cursorApp), hoursAgo(1)},
                      {"com.example.notes", hoursAgo(4)},
                      {claudeApp, hoursAgo(2)}};
  // Cursor and Codex have MCP everywhere, and Claude Code only in the shop folder.
  desk.input.mcp = {.clients = {AgentClient::cursor, AgentClient::codex}, .claudeProjects = {"/Users/ann/shop"}};
  return desk.input;
}

// Writes the sessions as pretty JSON, then one compact line per signals entry and one line per
// count, in the containers' iteration order. The golden file must match it byte for byte, so any
// change to field encoding or ordering shows up as a diff.
std::string goldenText(const CatalogResult& result) {
  std::string text = KestrelJSON::encoder(true).encode(result.sessions) + "\n";
  for (const auto& [id, signals] : result.signals) text += "signals " + id + " " + KestrelJSON::encoder(false).encode(signals) + "\n";
  for (const auto& [tag, count] : result.counts) text += "count " + tag + " " + std::to_string(count) + "\n";
  return text;
}

TEST(ConversationCatalog, WorkingDesktopGolden) {
  const std::string golden = Files::readRegular(
      TestSupport::testsFile("KestrelCore/SessionDiscovery/fixtures/catalog-desktop.golden"), 1 << 20, false).value();
  EXPECT_EQ(goldenText(ConversationCatalog::assemble(workingDesktop())), golden);
}

TEST(ConversationCatalog, SmallRules) {
  // An empty path stays empty and the root stays "/". Trailing slashes are dropped, "~" expands to
  // the home folder, and "." and ".." are resolved: "~/app/./x/.." ends at home plus "/app".
  EXPECT_EQ(ConversationCatalog::norm("", "/Users/ann"), "");
  EXPECT_EQ(ConversationCatalog::norm("/", "/Users/ann"), "/");
  EXPECT_EQ(ConversationCatalog::norm("/a/b//", "/Users/ann"), "/a/b");
  EXPECT_EQ(ConversationCatalog::norm("~/app/./x/..", "/Users/ann"), "/Users/ann/app");
  EXPECT_EQ((ConversationCatalog::Group{AgentClient::codex, "/a"}), (ConversationCatalog::Group{AgentClient::codex, "/a"}));

  // A listed project matches after normalising the queried folder, but its parent, the home folder
  // itself, does not.
  MCPAvailability mcp{.claudeProjects = {"/Users/ann/app"}};
  EXPECT_TRUE(mcp.hasClaudeCode("/Users/ann/app/", "/Users/ann"));
  EXPECT_TRUE(mcp.hasClaudeCode("~/app", "/Users/ann"));
  EXPECT_FALSE(mcp.hasClaudeCode("/Users/ann", "/Users/ann"));
  // Once claudeCode is among the clients, any folder has MCP.
  mcp = {.clients = {AgentClient::claudeCode}};
  EXPECT_TRUE(mcp.hasClaudeCode("/anywhere", "/Users/ann"));

  // With "--resume= --resume x" the first flag's empty value is returned, not x. A flag with
  // nothing after it, or a longer flag such as --resumed, gives no id, and extra spaces before the
  // value are skipped.
  const struct {
    const char* args;
    std::optional<std::string> id;
  } resumes[] = {
      {"claude -p --output-format stream-json --resume=abc", "abc"},
      {"claude --resume  abc --verbose", "abc"},
      {"claude --resume= --resume x", ""},
      {"claude --resume", std::nullopt},
      {"claude --resumed x", std::nullopt},
  };
  for (const auto& r : resumes) EXPECT_EQ(ConversationCatalog::resumeSessionID(r.args), r.id) << r.args;

  // A longer ID that merely starts with a known IDE bundle is rejected, while the -EAP variant of
  // another is accepted.
  EXPECT_TRUE(ConversationCatalog::isIDEBundle("com.apple.dt.Xcode"));
  EXPECT_TRUE(ConversationCatalog::isIDEBundle("com.google.android.studio-EAP"));
  EXPECT_FALSE(ConversationCatalog::isIDEBundle("com.apple.dt.XcodeX"));
  // qwenCode's tag is "qwen", the key the chat case counts under.
  EXPECT_EQ(ConversationCatalog::cliTag(AgentClient::qwenCode), "qwen");
  EXPECT_EQ(ConversationCatalog::cliTag(AgentClient::opencode), "opencode");
  // The count pins the size of the set; the live-record cases show Thinking and Working marking a
  // session busy and idle not.
  EXPECT_EQ(ConversationCatalog::busyStatuses().size(), 4u);
}

}  // namespace
}  // namespace Kestrel::ConversationCatalogTests
