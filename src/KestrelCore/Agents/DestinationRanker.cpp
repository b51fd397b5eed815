/*
 * Scores every session against a ticket, gives each a title and subtitle, sorts them by score, and
 * splits the sorted list into a suggestion, same-project destinations and others. Each ranked
 * entry keeps a pointer to its session's signals, so the winner's signals can be read again after
 * sorting to build its reason. Time comes only from `now`, and home-folder expansion only from
 * `home`. A folder is treated as a repository only when `isRepository` says so.
 */
#include "KestrelCore/Agents/DestinationRanker.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view rankerDot = " \u00B7 ";

// The later of the last activity and the last focus, or whichever one exists.
std::optional<Date> latestTime(const AgentSession& session, const SessionSignals& signals) {
  if (signals.lastActivity && session.lastFocused) return std::max(*signals.lastActivity, *session.lastFocused);
  return signals.lastActivity ? signals.lastActivity : session.lastFocused;
}

bool isChosen(const AgentSession& session, std::optional<std::string_view> lastChosenID) {
  return lastChosenID && *lastChosenID == session.id;
}

std::string fileNameKey(std::string_view path) {
  return UnicodeText::lowercased(PathText::lastComponent(path));
}

// True when the host's bundle id is one of the client's ids, or the host's name equals the agent's
// display name.
bool runsInOwnApp(const AgentSession& session) {
  if (session.hostBundleID) {
    for (std::string_view id : bundleIDs(session.client)) {
      if (id == *session.hostBundleID) return true;
    }
  }
  return session.hostApp == displayName(session.client);
}

struct RankedWithSignals {
  RankedDestination ranked;
  // Points into the caller's map or at the static empty signals, never into the vector being
  // sorted, so it survives the sort.
  const SessionSignals* signals;
};

}  // namespace

std::string DestinationRanker::relativeTime(Date date) const {
  const double seconds = now.secondsSince1970() - date.secondsSince1970();
  // Written as a negation so a date in the future (negative seconds) also reads "just now".
  // Example: 59 s gives "just now", 125 s gives "2 min ago".
  if (!(seconds >= 60)) return "just now";
  if (seconds < 3600) return std::to_string(static_cast<std::int64_t>(seconds / 60)) + " min ago";
  if (seconds < 86400) return std::to_string(static_cast<std::int64_t>(seconds / 3600)) + " h ago";
  return std::to_string(static_cast<std::int64_t>(seconds / 86400)) + " d ago";
}

bool DestinationRanker::isSameProject(const AgentSession& session,
                                      const std::optional<std::string>& projectRoot) const {
  if (!projectRoot) return false;
  // Both sides are normalized against `home` so "~" forms and full paths compare equal.
  const std::string root = SessionPaths::normalized(*projectRoot, home);
  if (session.workingDirectory) {
    const std::string dir = SessionPaths::normalized(*session.workingDirectory, home);
    if (dir == root) return true;
    // Working folder inside the project: "/p/a/sub" under root "/p/a" matches, but "/p/ab" does
    // not, because of the '/' check.
    if (dir.size() > root.size() && dir.starts_with(root) && dir[root.size()] == '/') return true;
    if (root.size() > dir.size() && root.starts_with(dir) && root[dir.size()] == '/') {
      // Working folder enclosing the project counts only when it is a repository root. With no
      // test set, this is false.
      return isRepository && isRepository(dir);
    }
    return false;
  }
  // With no working folder, an editor's folder name is compared to the project root's last
  // component.
  if (session.folderName && !session.folderName->empty()) {
    return *session.folderName == PathText::lastComponent(root);
  }
  return false;
}

std::optional<std::size_t> DestinationRanker::matchingFileIndex(const SessionSignals& signals,
                                                                const std::vector<std::string>& files) {
  // Lowercased last components of recent files. The transparent comparator lets lookups use keys
  // without converting them again.
  std::set<std::string, std::less<>> names;
  for (const std::string& file : signals.recentFiles) names.insert(fileNameKey(file));
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (names.contains(fileNameKey(files[i]))) return i;
  }
  return std::nullopt;
}

DestinationPlan DestinationRanker::plan(const std::vector<AgentSession>& sessions,
                                        const std::map<std::string, SessionSignals, std::less<>>& signals,
                                        const TicketContext& ticket,
                                        std::optional<std::string_view> lastChosenID) const {
  // Shared by every session with no entry in `signals`. Being static, its address stays valid
  // after the loop.
  static const SessionSignals none = SessionSignals::empty();
  std::vector<RankedWithSignals> ranked;
  ranked.reserve(sessions.size());
  for (const AgentSession& session : sessions) {
    const auto found = signals.find(session.id);
    const SessionSignals& own = found == signals.end() ? none : found->second;
    RankedDestination destination;
    destination.session = session;
    destination.sameProject = isSameProject(session, ticket.projectRoot);
    destination.isBusy = own.isBusy;

    const bool chosen = isChosen(session, lastChosenID);
    // Base score: last chosen and in the same project 90, last chosen only 15, same project only
    // 40, otherwise 0.
    double score = chosen ? (destination.sameProject ? 90 : 15) : (destination.sameProject ? 40 : 0);
    // +25 when the match is the ticket's first file, +15 for any later file.
    if (const auto index = matchingFileIndex(own, ticket.files)) score += *index == 0 ? 25 : 15;
    if (destination.sameProject && ticket.gitBranch && own.gitBranch && *ticket.gitBranch == *own.gitBranch) {
      score += 8;
    }
    const std::optional<Date> latest = latestTime(session, own);
    if (latest) {
      const double minutes = (now.secondsSince1970() - latest->secondsSince1970()) / 60;
      // Recency bonus falls by one point per minute, to nothing after 20 minutes. Example: same
      // project, first-file match, same branch, active 5 minutes ago gives 40+25+8+15 = 88.
      score += std::max(0.0, 20 - minutes);
    }
    if (session.hasMCP) score += 2;
    destination.score = score;

    // Title and subtitle.
    const std::string agent(displayName(session.client));
    const std::optional<std::string> project = session.projectName();
    std::optional<std::string> chatTitle;
    if (own.title && !own.title->empty()) {
      chatTitle = own.title;
    } else if (session.conversationTitle && !session.conversationTitle->empty()) {
      chatTitle = session.conversationTitle;
    }
    std::vector<std::string> parts;
    const auto commonParts = [&] {
      if (session.hostApp != agent) parts.push_back(session.hostApp);
      if (latest) parts.push_back(relativeTime(*latest));
    };
    // A window opener gets a fixed subtitle and nothing from `parts`, so no host or time is shown.
    if (std::holds_alternative<ConversationOpener::Window>(session.opener.value)) {
      destination.title = project ? *project : session.windowTitle ? *session.windowTitle : agent;
      destination.subtitle = "The chat open in this window";
    } else if (project) {
      // When the chat title differs from the project, the project moves into the subtitle. When
      // they are equal it is shown once, as the title.
      if (chatTitle && *chatTitle != *project) {
        destination.title = *chatTitle;
        parts.push_back(*project);
      } else if (chatTitle) {
        destination.title = *chatTitle;
      } else {
        destination.title = agent + " in " + *project;
      }
      commonParts();
    } else if (runsInOwnApp(session)) {
      if (chatTitle) {
        destination.title = agent + ": " + *chatTitle;
      } else if (session.windowTitle && !session.windowTitle->empty() && *session.windowTitle != session.hostApp) {
        destination.title = agent + ": " + *session.windowTitle;
      } else {
        destination.title = agent;
      }
      destination.subtitle = "The chat open in " + session.hostApp + " now";
    } else {
      destination.title = chatTitle ? *chatTitle : session.windowTitle ? *session.windowTitle : agent;
      commonParts();
    }
    for (const std::string& part : parts) {
      if (!destination.subtitle.empty()) destination.subtitle += rankerDot;
      destination.subtitle += part;
    }
    ranked.push_back({std::move(destination), &own});
  }

  // Ties in score are broken by ascending id, so equal scores always come out in the same order.
  std::stable_sort(ranked.begin(), ranked.end(), [](const RankedWithSignals& a, const RankedWithSignals& b) {
    if (a.ranked.score != b.ranked.score) return a.ranked.score > b.ranked.score;
    return a.ranked.id() < b.ranked.id();
  });

  DestinationPlan out;
  // Both extras are the default, and every early return keeps them.
  out.extras = {DestinationPlan::Extra::newChat, DestinationPlan::Extra::clipboardOnly};
  if (ranked.empty()) return out;
  RankedWithSignals& candidate = ranked.front();
  const bool chosen = isChosen(candidate.ranked.session, lastChosenID);
  // A ticket with a project whose top match is neither in that project nor last chosen gets no
  // suggestion. Every session then goes to `others` in rank order, and confident stays false.
  if (ticket.projectRoot && !candidate.ranked.sameProject && !chosen) {
    for (RankedWithSignals& each : ranked) out.others.push_back(std::move(each.ranked));
    return out;
  }

  // Example: 88 against a runner-up of 60 is confident, while 50 against 35 is not (the lead is
  // under 20). A lone session is always confident.
  out.confident =
      ranked.size() == 1 || (candidate.ranked.score >= 45 && candidate.ranked.score - ranked[1].ranked.score >= 20);
  const SessionSignals& own = *candidate.signals;
  const AgentSession& session = candidate.ranked.session;
  // Reasons in order of priority: a matching file, last chosen in the same project, same project,
  // then the latest time.
  if (const auto index = matchingFileIndex(own, ticket.files)) {
    std::string reason = "Working on " + ticket.files[*index];
    // Only lastActivity is quoted here. lastFocused does not count for this reason.
    if (own.lastActivity) reason += " " + relativeTime(*own.lastActivity);
    candidate.ranked.reason = std::move(reason);
  } else if (chosen && candidate.ranked.sameProject) {
    candidate.ranked.reason = "Where you sent the last one";
  } else if (candidate.ranked.sameProject) {
    candidate.ranked.reason = "Open in this project";
  } else if (const std::optional<Date> latest = latestTime(session, own)) {
    candidate.ranked.reason = "Last active " + relativeTime(*latest);
  }
  // Starts at 1 because entry 0 becomes the suggestion.
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    (ranked[i].ranked.sameProject ? out.sameProject : out.others).push_back(std::move(ranked[i].ranked));
  }
  out.suggested = std::move(candidate.ranked);
  // With a suggestion but no project root, the new-chat extra is withdrawn.
  if (!ticket.projectRoot) out.extras = {DestinationPlan::Extra::clipboardOnly};
  return out;
}

}  // namespace Kestrel
