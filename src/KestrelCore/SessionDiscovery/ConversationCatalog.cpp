/*
 * Builds the conversation list in one pass object, Assembly, whose run calls its stages in a fixed
 * order. Each stage turns one kind of evidence into AgentSession entries and hands them to add,
 * which keeps only the first entry for an id, so earlier stages win a clash. prepare indexes the
 * input once (rows and agents by pid, de-duplicated Codex threads, Claude Code transcripts by
 * folder and by id, running terminals), and every later stage reads those indexes. Later stages
 * also read what earlier ones leave: embedded skips command-line pids, and runningApps checks
 * codexApp's flag and editorWindows' counts before adding a plain app entry.
 */
#include "KestrelCore/SessionDiscovery/ConversationCatalog.hpp"

#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "KestrelCore/Agents/AgentProcessMatcher.hpp"
#include "KestrelCore/Agents/ConversationLinks.hpp"
#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"
#include "KestrelCore/SessionDiscovery/EditorWindowTitle.hpp"
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"
#include "KestrelCore/SessionDiscovery/TerminalFocus.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

// Gives Group its record coding over client and cwd; Assembly keys its waiting lists and
// transcript positions by Group.
KESTREL_DEFINE_RECORD(ConversationCatalog::Group, KESTREL_FIELD(client), KESTREL_FIELD(cwd))

}  // namespace Kestrel

namespace Kestrel::ConversationCatalog {

namespace {

// How far up the process tree a host or an application is looked for; it
// also ends any cycle of parents.
constexpr int maxCatalogAncestors = 14;

// Latest first; an absent time is the distant past, which std::optional's
// ordering already is.
template <class T, class Time>
void sortLatestFirst(std::vector<T>& items, Time time) {
  // stable_sort keeps items with equal times in their input order, and the caps and pairings
  // applied afterwards follow that order.
  std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) { return time(a) > time(b); });
}

bool isBusyStatus(const std::optional<std::string>& status) {
  // The status is lower-cased before lookup, so "Running" counts like "running"; an absent status
  // is never busy.
  return status && busyStatuses().contains(UnicodeText::lowercased(*status));
}

// Bundle ids of the hosts that are terminals, where a session's tab can be
// focused.
const std::unordered_set<std::string_view>& terminalBundleIDs() {
  // Built on the first call from the static hosts table, keeping the bundle id of each host whose
  // name TerminalFocus lists as a terminal.
  static const auto* const ids = [] {
    auto* set = new std::unordered_set<std::string_view>();
    for (const auto& host : SessionDiscovery::hosts) {
      if (TerminalFocus::terminalHostNames().contains(host.name)) set->insert(host.bundleID);
    }
    return set;
  }();
  return *ids;
}

// Linear search of the hosts table by process name; nullptr when nothing matches.
const SessionDiscovery::Host* hostNamed(std::string_view process) {
  for (const auto& host : SessionDiscovery::hosts) {
    if (host.process == process) return &host;
  }
  return nullptr;
}

// hostOf calls this only with a bundle id from terminalBundleIDs, which is built from the same
// table, so a host is found there.
const SessionDiscovery::Host* hostWithBundle(std::string_view bundleID) {
  for (const auto& host : SessionDiscovery::hosts) {
    if (host.bundleID == bundleID) return &host;
  }
  return nullptr;
}

// A conversation waiting to be paired with a command-line process: a Codex
// terminal thread or a chat record.
struct Waiting {
  // Points into threadIDs_ for Codex threads or into the input's chat records; neither grows after
  // prepare, so the pointer, like title's, stays valid for the run.
  const std::optional<std::string>* id;
  const std::optional<std::string>* title;
  // When startedAt is absent, lastActivity stands in for it in the waiting-list order.
  std::optional<Date> startedAt;
  std::optional<Date> lastActivity;
};

// The host a command-line session reports; bundleID is empty when no host could be found.
struct Host {
  std::string name;
  std::optional<std::string> bundleID;
};

class Assembly {
 public:
  // Holds only a reference to the input; assemble builds and runs the Assembly in one expression,
  // so the input outlives it.
  explicit Assembly(const CatalogInput& input) : in_(input) {}

  // Order matters: add keeps the first session per id, and commandLinePids_, codexAppListed_ and
  // windowCounts_ are read by stages after the ones that fill them.
  CatalogResult run() {
    prepare();
    commandLine();
    embedded();
    // The Claude and Codex app stages run only while that app's bundle id is among the running
    // apps.
    if (running_.contains(std::string(ConversationLinks::claudeBundleID))) claudeApp();
    if (running_.contains(std::string(ConversationLinks::codexBundleID))) codexApp();
    editorWindows();
    runningApps();
    claudeFallback();
    return std::move(result_);
  }

 private:
  const CatalogInput& in_;
  CatalogResult result_;
  // Ids already added; add ignores any later session carrying one of them.
  std::unordered_set<std::string> listed_;
  std::unordered_set<std::string> running_;
  std::vector<CodexThread> threads_;
  // Filled once after threads_ is final; it must not grow afterwards, since Waiting entries point
  // into it.
  std::vector<std::optional<std::string>> threadIDs_;  // the threads' ids as optionals, for Waiting
  // The first row seen for each pid; every stage skips later rows with the same pid.
  std::unordered_map<std::int64_t, const ProcessRow*> rows_;
  // Agent of each pid's first row, only for rows AgentProcessMatcher recognises.
  std::unordered_map<std::int64_t, AgentClient> agents_;
  // Every row, duplicates included, sorted by pid; stages walk this and skip non-first rows
  // through rowOf.
  std::vector<const ProcessRow*> byPid_;
  // Interactive top-level agent processes in pid order, each with its agent.
  std::vector<std::pair<const ProcessRow*, AgentClient>> commandLine_;
  std::unordered_set<std::int64_t> commandLinePids_;
  // Per group, the conversations still free for its processes, earliest started first.
  std::unordered_map<Group, std::deque<Waiting>> waiting_;
  // Per Claude Code group, how many processes without a live record have already taken a folder
  // transcript.
  std::unordered_map<Group, std::size_t> transcriptPositions_;
  // Claude Code transcripts by normalised folder, latest first, and by id
  // (the first of an id): normalised and grouped once per call.
  std::unordered_map<std::string, std::vector<const ClaudeTranscriptInfo*>> transcriptsByFolder_;
  std::unordered_map<std::string_view, const ClaudeTranscriptInfo*> transcriptsByID_;
  // The running apps that are terminals, ordered so that begin() is well defined.
  std::set<std::string> runningTerminals_;
  bool codexAppListed_ = false;
  // Windows listed per agent by editorWindows; runningApps skips an agent whose count is above
  // zero.
  std::unordered_map<AgentClient, std::size_t> windowCounts_;

  // A duplicate id drops the whole session, signals and count included; otherwise the signals are
  // stored under the id and the tag's count rises by one.
  void add(AgentSession session, std::optional<SessionSignals> signals, std::string_view tag) {
    if (!listed_.insert(session.id).second) return;
    if (signals) result_.signals.insert_or_assign(session.id, std::move(*signals));
    ++result_.counts[std::string(tag)];
    result_.sessions.push_back(std::move(session));
  }

  std::string norm(std::string_view path) const { return ConversationCatalog::norm(path, in_.home); }

  std::optional<std::string_view> argsOf(std::int64_t pid) const {
    const auto found = in_.args.find(pid);
    return found != in_.args.end() ? std::optional<std::string_view>(found->second) : std::nullopt;
  }

  const ClaudeLiveSession* liveOf(std::int64_t pid) const {
    const auto found = in_.claudeLive.find(pid);
    return found != in_.claudeLive.end() ? &found->second : nullptr;
  }

  std::optional<Date> focusOf(std::string_view bundleID) const {
    const auto found = in_.focus.find(std::string(bundleID));
    return found != in_.focus.end() ? std::optional<Date>(found->second) : std::nullopt;
  }

  bool mcpHas(AgentClient agent) const { return in_.mcp.clients.contains(agent); }

  std::optional<AgentClient> agentOf(std::int64_t pid) const {
    const auto found = agents_.find(pid);
    return found != agents_.end() ? std::optional<AgentClient>(found->second) : std::nullopt;
  }

  const ProcessRow* rowOf(std::int64_t pid) const {
    const auto found = rows_.find(pid);
    return found != rows_.end() ? found->second : nullptr;
  }

  // The row's folder: its working folder, else its live record's.
  std::optional<std::string> folderOf(const ProcessRow& row) const {
    // The process's own working folder takes precedence over its live record's folder.
    if (const auto found = in_.cwds.find(row.pid); found != in_.cwds.end()) return found->second;
    if (const ClaudeLiveSession* live = liveOf(row.pid)) return live->cwd;
    return std::nullopt;
  }

  bool isStale(const std::optional<Date>& lastActivity) const {
    // Only a present time can be stale: more than staleAfter seconds before now, e.g. eight days
    // is 691200 s, above 604800. An absent time never is.
    return lastActivity && in_.now.secondsSince1970() - lastActivity->secondsSince1970() > staleAfter;
  }

  void prepare() {
    for (const RunningApp& app : in_.runningApps) running_.insert(app.bundleID);

    // One thread per id, kept where its id first came; a later thread wins
    // unless the kept one is more recent.
    std::unordered_map<std::string_view, std::size_t> threadIndex;
    threads_.reserve(in_.codex.size());
    for (const CodexThread& thread : in_.codex) {
      // E.g. thread A (last 5) then A (last 9): the second overwrites slot 0. A tie also
      // overwrites because the test is <=, and an absent kept time loses to any present one.
      const auto [at, isNew] = threadIndex.try_emplace(thread.id, threads_.size());
      if (isNew) {
        threads_.push_back(thread);
      } else if (threads_[at->second].lastActivity <= thread.lastActivity) {
        threads_[at->second] = thread;
      }
    }
    threadIDs_.reserve(threads_.size());
    for (const CodexThread& thread : threads_) threadIDs_.emplace_back(thread.id);

    for (const ProcessRow& row : in_.processes) {
      // Only the first row of a pid is indexed and matched to an agent.
      if (!rows_.try_emplace(row.pid, &row).second) continue;
      if (const auto agent = AgentProcessMatcher::client(row, argsOf(row.pid))) agents_.emplace(row.pid, *agent);
    }
    byPid_.reserve(in_.processes.size());
    for (const ProcessRow& row : in_.processes) byPid_.push_back(&row);
    // Pid order drives pairing later: lower pids are paired first.
    std::stable_sort(byPid_.begin(), byPid_.end(), [](const ProcessRow* a, const ProcessRow* b) { return a->pid < b->pid; });

    for (const ClaudeTranscriptInfo& transcript : in_.claudeTranscripts) {
      // The first transcript of an id is the one kept.
      transcriptsByID_.try_emplace(transcript.id, &transcript);
      // Keyed by normalised folder so it matches process folders, which are normalised the same
      // way.
      transcriptsByFolder_[norm(transcript.cwd)].push_back(&transcript);
    }
    for (auto& [folder, list] : transcriptsByFolder_) {
      sortLatestFirst(list, [](const ClaudeTranscriptInfo* t) { return t->signals.lastActivity; });
    }

    for (const std::string& bundleID : running_) {
      if (terminalBundleIDs().contains(bundleID)) runningTerminals_.insert(bundleID);
    }
  }

  // A row whose agent also runs its parent is part of that process.
  bool isChildOfSameAgent(const ProcessRow& row, AgentClient agent) const { return agentOf(row.ppid) == agent; }

  void commandLine() {
    for (const ProcessRow* row : byPid_) {
      // A repeated pid is the first row's.
      if (rowOf(row->pid) != row) continue;
      const auto agent = agentOf(row->pid);
      if (!agent || isChildOfSameAgent(*row, *agent)) continue;
      // Non-interactive processes are left out here but may still be listed by embedded.
      if (!AgentProcessMatcher::isInteractive(*row, *agent, argsOf(row->pid))) continue;
      if (*agent == AgentClient::claudeCode) {
        // An app-hosted Claude Code process belongs to the Claude app; claudeApp lists its
        // conversation.
        if (const ClaudeLiveSession* live = liveOf(row->pid); live && live->isAppHosted()) continue;
      }
      commandLine_.emplace_back(row, *agent);
      commandLinePids_.insert(row->pid);
    }
    // Waiting lists need every group's full process count, so they are built after all rows are
    // collected and before any is paired.
    prepareWaitingLists();
    for (const auto& [row, agent] : commandLine_) commandLineSession(*row, agent);
  }

  void prepareWaitingLists() {
    std::unordered_map<Group, std::size_t> counts;
    std::vector<Group> order;
    for (const auto& [row, agent] : commandLine_) {
      Group group{agent, norm(folderOf(*row).value_or(""))};
      // order keeps groups in first-seen pid order so the work is deterministic.
      if (counts[group]++ == 0) order.push_back(std::move(group));
    }
    for (const Group& group : order) {
      // Claude Code pairs through live records and folder transcripts instead; a group without a
      // folder gets no list, so its processes keep pid-based ids.
      if (group.cwd.empty() || group.client == AgentClient::claudeCode) continue;
      std::vector<Waiting> candidates;
      if (group.client == AgentClient::codex) {
        for (std::size_t i = 0; i < threads_.size(); ++i) {
          const CodexThread& thread = threads_[i];
          if (thread.kind == CodexThread::Kind::cli && norm(thread.cwd.value_or("")) == group.cwd) {
            candidates.push_back({&threadIDs_[i], &thread.title, thread.startedAt, thread.lastActivity});
          }
        }
      } else {
        // A chat matches by normalised folder or by the project hash of that folder.
        const std::string hash = ChatLogs::projectHash(group.cwd);
        for (const ChatRecord& chat : in_.chats) {
          if (chat.client != group.client) continue;
          if (norm(chat.cwd.value_or("")) == group.cwd || chat.projectHash == hash) {
            candidates.push_back({&chat.id, &chat.title, chat.startedAt, chat.lastActivity});
          }
        }
      }
      sortLatestFirst(candidates, [](const Waiting& w) { return w.lastActivity; });
      // Only as many of the most recent candidates as the group has processes are kept, then
      // ordered by start; with pairing in pid order, the lowest pid gets the earliest-started
      // conversation. E.g. two processes and threads A (last 10, start 1), B (last 9, start 5), C
      // (last 3): C is dropped, pid 100 gets A and pid 200 gets B.
      candidates.resize(std::min(candidates.size(), counts[group]));
      std::stable_sort(candidates.begin(), candidates.end(), [](const Waiting& a, const Waiting& b) {
        return (a.startedAt ? a.startedAt : a.lastActivity) < (b.startedAt ? b.startedAt : b.lastActivity);
      });
      waiting_.emplace(group, std::deque<Waiting>(candidates.begin(), candidates.end()));
    }
  }

  // The terminal or editor above the process, else the one running
  // terminal, else "Terminal" without a bundle id.
  Host hostOf(const ProcessRow& row) const {
    // Starts at the parent, so the process itself is never its own host; the walk stops after
    // maxCatalogAncestors steps or at a pid with no row.
    const ProcessRow* current = rowOf(row.ppid);
    for (int looked = 0; current && looked < maxCatalogAncestors; ++looked) {
      if (const auto* host = hostNamed(current->name)) return {std::string(host->name), std::string(host->bundleID)};
      current = rowOf(current->ppid);
    }
    // With exactly one terminal running it is taken as the host; with none or several, no bundle
    // is guessed.
    if (runningTerminals_.size() == 1) {
      const std::string& bundleID = *runningTerminals_.begin();
      return {std::string(hostWithBundle(bundleID)->name), bundleID};
    }
    return {"Terminal", std::nullopt};
  }

  void commandLineSession(const ProcessRow& row, AgentClient agent) {
    const Host host = hostOf(row);
    const std::optional<std::string> folder = folderOf(row);
    const std::string normalFolder = folder ? norm(*folder) : std::string();
    const Group group{agent, normalFolder};
    SessionSignals signals;
    std::optional<std::string> conversationID, title;

    // Each conversation goes to one process only: the front is popped, and an empty or absent list
    // leaves the id and title unset.
    const auto takeWaiting = [&] {
      const auto list = waiting_.find(group);
      if (list == waiting_.end() || list->second.empty()) return;
      const Waiting taken = list->second.front();
      list->second.pop_front();
      conversationID = *taken.id;
      title = *taken.title;
      signals.lastActivity = taken.lastActivity;
    };

    if (agent == AgentClient::claudeCode) {
      if (const ClaudeLiveSession* live = liveOf(row.pid)) {
        conversationID = live->sessionID;
        if (const auto found = transcriptsByID_.find(live->sessionID); found != transcriptsByID_.end()) {
          // Signals come from the transcript with the live session's id; without one they stay
          // default.
          signals = found->second->signals;
        }
        // A name the user gave wins; a derived name yields to the transcript's title and is used
        // only when there is none.
        if (live->name && !live->nameIsDerived) {
          title = live->name;
        } else {
          title = signals.title ? signals.title : live->name;
        }
        if (isBusyStatus(live->status)) signals.isBusy = true;
      } else if (folder) {
        // Processes without a live record take the folder's transcripts in turn: the first gets
        // the latest, the next the second latest. The position advances even when none is left, so
        // later processes get no conversation.
        std::size_t& position = transcriptPositions_[group];
        const std::size_t k = position++;
        const auto found = transcriptsByFolder_.find(normalFolder);
        if (found != transcriptsByFolder_.end() && k < found->second.size()) {
          const ClaudeTranscriptInfo& transcript = *found->second[k];
          conversationID = transcript.id;
          signals = transcript.signals;
          title = signals.title;
        }
      }
    } else {
      takeWaiting();
    }
    // The chosen title also overrides the signals' own title.
    if (title) signals.title = title;

    AgentSession session;
    // Without a conversation the raw value, a colon and the pid form the id, unique per process;
    // two processes reaching the same conversation share an id, and add keeps only the first.
    session.id = std::string(rawValue(agent)) + ":" + (conversationID ? *conversationID : std::to_string(row.pid));
    session.client = agent;
    session.hostApp = host.name;
    session.hostBundleID = host.bundleID;
    session.workingDirectory = folder;
    if (host.bundleID) session.lastFocused = focusOf(*host.bundleID);
    session.hasMCP = mcpHas(agent) ||
                     (agent == AgentClient::claudeCode && folder && in_.mcp.claudeProjects.contains(normalFolder));
    // Only a terminal host lets the session open as a tab; any other host, or none, opens the app.
    session.opener = host.bundleID && terminalBundleIDs().contains(*host.bundleID) ? ConversationOpener::terminalTab()
                                                                                   : ConversationOpener::app();
    session.tty = row.tty;
    session.processID = row.pid;
    session.conversationID = conversationID;
    session.conversationTitle = title;
    const std::string_view tag = agent == AgentClient::claudeCode ? "claudeCLI"
                                 : agent == AgentClient::codex    ? "codexCLI"
                                                                  : cliTag(agent);
    add(std::move(session), std::move(signals), tag);
  }

  // Terminals, the Claude and Codex apps, IDEs and any agent's own app are not treated as
  // embedding an agent.
  bool isExcludedHost(std::string_view bundleID) const {
    if (terminalBundleIDs().contains(bundleID) || bundleID == ConversationLinks::claudeBundleID ||
        bundleID == ConversationLinks::codexBundleID || isIDEBundle(bundleID)) {
      return true;
    }
    for (const AgentClient agent : allCases<AgentClient>()) {
      const auto ids = bundleIDs(agent);
      if (std::find(ids.begin(), ids.end(), bundleID) != ids.end()) return true;
    }
    return false;
  }

  void embedded() {
    std::unordered_map<std::int64_t, const RunningApp*> apps;
    for (const RunningApp& app : in_.runningApps) {
      // An app without a pid cannot be matched to processes; the first app of a pid is kept.
      if (app.pid) apps.try_emplace(*app.pid, &app);
    }
    if (apps.empty()) return;
    std::unordered_set<std::string> formed;
    for (const ProcessRow* row : byPid_) {
      if (rowOf(row->pid) != row) continue;
      const auto agent = agentOf(row->pid);
      // Processes already listed as command-line sessions are not listed again as embedded.
      if (!agent || isChildOfSameAgent(*row, *agent) || commandLinePids_.contains(row->pid)) continue;
      const RunningApp* app = nullptr;
      const ProcessRow* current = row;
      // Starts at the row itself, so a process that is itself a running app counts; at most
      // maxCatalogAncestors steps.
      for (int looked = 0; current && looked < maxCatalogAncestors; ++looked) {
        if (const auto found = apps.find(current->pid); found != apps.end()) {
          app = found->second;
          break;
        }
        current = rowOf(current->ppid);
      }
      if (!app || isExcludedHost(app->bundleID)) continue;
      const std::string raw(rawValue(*agent));
      // One session per agent and app, however many of that agent's processes run inside it.
      if (!formed.insert(raw + "|" + app->bundleID).second) continue;
      const std::string title = std::string(displayName(*agent)) + " in " + app->name;
      SessionSignals signals;
      signals.title = title;
      // The app's last focus time stands in for the conversation's activity.
      signals.lastActivity = focusOf(app->bundleID);
      AgentSession session;
      session.id = raw + ":app:" + app->bundleID;
      session.client = *agent;
      session.hostApp = app->name;
      session.hostBundleID = app->bundleID;
      session.lastFocused = focusOf(app->bundleID);
      session.hasMCP = mcpHas(*agent);
      session.conversationTitle = title;
      add(std::move(session), std::move(signals), "embedded");
    }
  }

  void claudeApp() {
    std::unordered_set<std::string> live;
    std::unordered_set<std::string_view> busy;
    // live collects conversations known to be running: app-hosted live records, plus the --resume
    // id of each Claude Code process whose arguments mention stream-json.
    for (const auto& [pid, record] : in_.claudeLive) {
      if (record.isAppHosted()) live.insert(record.sessionID);
      if (isBusyStatus(record.status)) busy.insert(record.sessionID);
    }
    for (const auto& [pid, line] : in_.args) {
      if (line.find("stream-json") == std::string::npos || agentOf(pid) != AgentClient::claudeCode) continue;
      if (auto id = resumeSessionID(line)) live.insert(std::move(*id));
    }

    std::vector<const ClaudeAppSession*> conversations;
    conversations.reserve(in_.claudeApp.size());
    for (const ClaudeAppSession& conversation : in_.claudeApp) conversations.push_back(&conversation);
    sortLatestFirst(conversations, [](const ClaudeAppSession* c) { return c->lastActivity; });

    std::size_t listed = 0;
    for (const ClaudeAppSession* conversation : conversations) {
      // A live conversation is always listed and uses no place; others are listed only when not
      // stale and while fewer than perAppCap are, e.g. of ten fresh ones the eight latest.
      const bool isLive = conversation->cliSessionID && live.contains(*conversation->cliSessionID);
      if (!isLive) {
        if (listed >= perAppCap || isStale(conversation->lastActivity)) continue;
        ++listed;
      }
      SessionSignals signals;
      if (conversation->cliSessionID) {
        if (const auto found = transcriptsByID_.find(*conversation->cliSessionID); found != transcriptsByID_.end()) {
          signals = found->second->signals;
        }
      }
      // The app's title replaces the transcript's unless the transcript's title is a named one.
      if (!signals.titleIsNamed && conversation->title) signals.title = conversation->title;
      // The later of the two activity times wins; an absent one loses to any present one.
      signals.lastActivity = std::max(signals.lastActivity, conversation->lastActivity);
      if (conversation->cliSessionID && busy.contains(*conversation->cliSessionID)) signals.isBusy = true;

      AgentSession session;
      session.id = "claudeDesktop:" + conversation->sessionID;
      session.client = AgentClient::claudeDesktop;
      session.hostApp = "Claude";
      session.hostBundleID = std::string(ConversationLinks::claudeBundleID);
      session.workingDirectory = conversation->cwd;
      session.lastFocused = conversation->lastFocused;
      session.hasMCP = conversation->cwd ? in_.mcp.hasClaudeCode(*conversation->cwd, in_.home)
                                         : mcpHas(AgentClient::claudeCode);
      // Without a link the session keeps the default opener.
      if (auto link = ConversationLinks::claudeContinue(conversation->sessionID)) {
        session.opener = ConversationOpener::url(std::move(*link));
      }
      session.conversationID = conversation->cliSessionID;
      session.conversationTitle = signals.title;
      add(std::move(session), std::move(signals), "claudeApp");
    }
  }

  void codexApp() {
    std::vector<const CodexThread*> candidates;
    for (const CodexThread& thread : threads_) {
      if (thread.kind == CodexThread::Kind::app) candidates.push_back(&thread);
    }
    sortLatestFirst(candidates, [](const CodexThread* t) { return t->lastActivity; });
    std::size_t listed = 0;
    for (const CodexThread* thread : candidates) {
      // Once listed reaches perAppCap every remaining thread is skipped; stale threads are skipped
      // without using a place.
      if (listed >= perAppCap || isStale(thread->lastActivity)) continue;
      // Only a UUID makes a link; anything else would use up a place.
      auto link = ConversationLinks::codexThread(thread->id);
      if (!link) continue;
      ++listed;
      SessionSignals signals;
      signals.title = thread->title;
      signals.lastActivity = thread->lastActivity;
      AgentSession session;
      session.id = "codex:thread:" + thread->id;
      session.client = AgentClient::codex;
      session.hostApp = "Codex";
      session.hostBundleID = std::string(ConversationLinks::codexBundleID);
      session.workingDirectory = thread->cwd;
      session.lastFocused = thread->lastActivity;
      session.hasMCP = mcpHas(AgentClient::codex);
      session.opener = ConversationOpener::url(std::move(*link));
      session.conversationID = thread->id;
      session.conversationTitle = thread->title;
      add(std::move(session), std::move(signals), "codexApp");
    }
    // runningApps reads this to leave out a plain Codex entry when threads were listed.
    codexAppListed_ = listed > 0;
  }

  void editorWindows() {
    std::unordered_map<std::string, std::size_t> formed;
    for (const EditorWindow& window : in_.editorWindows) {
      // The cap counts windows per client before parsing, so each window uses a place even if its
      // id repeats.
      std::size_t& count = windowCounts_[window.client];
      if (count >= perAppCap) continue;
      ++count;
      auto folder = EditorWindowTitle::parse(window.title, window.appName).folder;
      // The parsed folder names the window, or the whole title when no folder could be parsed.
      std::string id = std::string(rawValue(window.client)) + ":window:" + (folder ? *folder : window.title);
      // Repeated ids get a suffix: the second "x" becomes "x#2", the third "x#3".
      if (const std::size_t repeats = formed[id]++; repeats > 0) id += "#" + std::to_string(repeats + 1);
      AgentSession session;
      session.id = std::move(id);
      session.client = window.client;
      session.hostApp = window.appName;
      session.hostBundleID = window.bundleID;
      session.windowTitle = window.title;
      session.lastFocused = focusOf(window.bundleID);
      session.hasMCP = mcpHas(window.client);
      session.opener = ConversationOpener::window(window.title);
      session.folderName = std::move(folder);
      add(std::move(session), std::nullopt, "editors");
    }
  }

  void addAppSession(AgentClient agent, const RunningApp& app) {
    AgentSession session;
    // One plain entry per agent: its raw value and ":app".
    session.id = std::string(rawValue(agent)) + ":app";
    session.client = agent;
    session.hostApp = app.name;
    session.hostBundleID = app.bundleID;
    session.lastFocused = focusOf(app.bundleID);
    session.hasMCP = mcpHas(agent);
    add(std::move(session), std::nullopt, "apps");
  }

  void runningApps() {
    for (const AgentClient agent : allCases<AgentClient>()) {
      const auto ids = bundleIDs(agent);
      if (ids.empty()) continue;
      // The first running app carrying any of the agent's bundle ids.
      const auto app = std::find_if(in_.runningApps.begin(), in_.runningApps.end(), [&](const RunningApp& a) {
        return std::find(ids.begin(), ids.end(), a.bundleID) != ids.end();
      });
      if (app == in_.runningApps.end()) continue;
      if (agent == AgentClient::codex && codexAppListed_) continue;
      if (const auto counted = windowCounts_.find(agent); counted != windowCounts_.end() && counted->second > 0) continue;
      // Editors are listed by their windows; an app with a command-line
      // twin other than Codex by its processes.
      if (agent != AgentClient::claudeDesktop && agent != AgentClient::codex && !processNames(agent).empty()) continue;
      addAppSession(agent, *app);
    }
  }

  void claudeFallback() {
    // Runs last and checks this literal id, so a plain Claude entry appears whenever the Claude
    // app runs and no earlier step listed that id, e.g. after runningApps skipped it for its
    // windows.
    if (listed_.contains("claudeDesktop:app")) return;
    const auto app = std::find_if(in_.runningApps.begin(), in_.runningApps.end(), [](const RunningApp& a) {
      return a.bundleID == ConversationLinks::claudeBundleID;
    });
    if (app != in_.runningApps.end()) addAppSession(AgentClient::claudeDesktop, *app);
  }
};

}  // namespace

const std::set<std::string, std::less<>>& busyStatuses() {
  // Entries are lower-case, matching isBusyStatus's lower-cased lookup.
  static const std::set<std::string, std::less<>> statuses = {"busy", "running", "working", "thinking"};
  return statuses;
}

std::string norm(std::string_view path, std::string_view home) { return SessionPaths::normalized(path, home); }

std::string_view cliTag(AgentClient agent) { return agent == AgentClient::qwenCode ? "qwen" : rawValue(agent); }

bool isIDEBundle(std::string_view bundleID) {
  // Prefix tests cover every JetBrains bundle and Android Studio's.
  return bundleID == "com.apple.dt.Xcode" || bundleID.starts_with("com.jetbrains.") ||
         bundleID.starts_with("com.google.android.studio");
}

std::optional<std::string> resumeSessionID(std::string_view args) {
  constexpr std::string_view option = "--resume", withValue = "--resume=";
  bool nextIsID = false;
  // Splits at single spaces and skips empty pieces, so "--resume  abc" still yields "abc"; the
  // first option found wins, "--resume=" yields an empty id, and a trailing "--resume" yields
  // nullopt.
  for (std::size_t start = 0; start < args.size();) {
    std::size_t end = args.find(' ', start);
    if (end == std::string_view::npos) end = args.size();
    const std::string_view piece = args.substr(start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    if (nextIsID) return std::string(piece);
    if (piece.starts_with(withValue)) return std::string(piece.substr(withValue.size()));
    if (piece == option) nextIsID = true;
  }
  return std::nullopt;
}

// A fresh Assembly per call, so no state carries over between calls.
CatalogResult assemble(const CatalogInput& input) { return Assembly(input).run(); }

}  // namespace Kestrel::ConversationCatalog
