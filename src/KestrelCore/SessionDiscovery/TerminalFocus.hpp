#pragma once
// Bringing a conversation's terminal tab to the front: AppleScript programs
// that select the tab of a terminal device in Terminal or iTerm, or the
// Ghostty terminal working in a folder, and the choice of the title that
// belongs to a conversation among a terminal's window and tab titles. The
// host runs the scripts and reads the one word each answers ("ok", "none"
// or "ambiguous"); nothing here runs anything.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelCore/SessionDiscovery/SessionDiscovery.hpp"

namespace Kestrel::TerminalFocus {

// The terminal applications, as AgentSession::hostApp names them.
const std::set<std::string, std::less<>>& terminalHostNames();

inline constexpr std::string_view terminalBundleID = SessionDiscovery::terminalBundleID;
inline constexpr std::string_view iTermBundleID = SessionDiscovery::itermBundleID;
inline constexpr std::string_view ghosttyBundleID = SessionDiscovery::ghosttyBundleID;

// What tells a conversation's title apart in a list of terminal titles.
struct Hints {
  std::optional<std::string> conversationTitle;
  std::optional<std::string> folder;  // the project folder's name
  std::string agentWord;              // a word the agent's terminal title tends to hold

  bool operator==(const Hints&) const = default;
};

struct TabMatch {
  std::size_t index = 0;  // position in the titles
  bool sure = false;      // good enough to act on without asking

  bool operator==(const TabMatch&) const = default;
};

// A terminal device name as a device path: "ttys004" gives "/dev/ttys004".
std::string ttyPath(std::string_view tty);

// The session's title and project folder, and the agent's command name (the
// display name lower-cased for an agent that is only an application).
Hints hints(const AgentSession& session);

// Each title scores 10 for holding the conversation title (of at least 4
// characters), 4 for the folder name (at least 3) and 2 for the agent word,
// ignoring case. The best title matches when it scores above 3 and no other
// scores as much; it is sure above 5.
std::optional<TabMatch> pickTabMatch(const std::vector<std::string>& titles, const Hints& hints);
std::optional<std::size_t> pickTab(const std::vector<std::string>& titles, const Hints& hints);

// Select the tab (Terminal) or pane (iTerm) whose device is `tty`.
std::string terminalScript(std::string_view tty);
std::string iTermScript(std::string_view tty);
// Focus the Ghostty terminal working in a folder ending with `cwd`: the one
// whose name holds the hint, else the only one there.
std::string ghosttyScript(std::string_view cwd, const std::optional<std::string>& titleHint);

}  // namespace Kestrel::TerminalFocus
