#pragma once
// The open conversations of command-line agents, read from one snapshot of
// the process table: one session per outermost agent process, tagged with
// the terminal or editor application that hosts it. Also the current branch
// of a repository from the text of its HEAD file. The host lists processes,
// looks up working folders and reads files; nothing here touches the system.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/AgentSession.hpp"
#include "KestrelCore/Agents/SessionResolver.hpp"

namespace Kestrel::SessionDiscovery {

// The bundle identifiers the host applications publish, each written once:
// those of agents' own applications come from the agent catalogue.
inline constexpr std::string_view claudeBundleID = AgentNames::claudeApp[0];
inline constexpr std::string_view vscodeBundleID = AgentNames::vscodeApp[0];
inline constexpr std::string_view cursorBundleID = AgentNames::cursorApp[0];
inline constexpr std::string_view windsurfBundleID = AgentNames::windsurfApp[0];
inline constexpr std::string_view terminalBundleID = "com.apple.Terminal";
inline constexpr std::string_view itermBundleID = "com.googlecode.iterm2";
inline constexpr std::string_view ghosttyBundleID = "com.mitchellh.ghostty";
inline constexpr std::string_view warpBundleID = "dev.warp.Warp-Stable";
inline constexpr std::string_view weztermBundleID = "com.github.wez.wezterm";
inline constexpr std::string_view kittyBundleID = "net.kovidgoyal.kitty";
inline constexpr std::string_view alacrittyBundleID = "org.alacritty";
inline constexpr std::string_view zedBundleID = AgentNames::zedApp[0];

// An application that hosts agent terminals, known by the command name of
// one of its processes.
struct Host {
  std::string_view process;  // compared exactly with a process's name
  std::string_view name;     // what the session's hostApp reads
  std::string_view bundleID;
};

// In the order they are tried; no two rows share a process name ("ghostty"
// and "Ghostty" are two rows).
inline constexpr std::array<Host, 23> hosts = {{
    {"Claude Helper", "Claude", claudeBundleID},
    {"Claude", "Claude", claudeBundleID},
    {"Code Helper", "VS Code", vscodeBundleID},
    {"Code Helper (Plugin)", "VS Code", vscodeBundleID},
    {"Cursor Helper", "Cursor", cursorBundleID},
    {"Cursor Helper (Plugin)", "Cursor", cursorBundleID},
    {"Windsurf Helper", "Windsurf", windsurfBundleID},
    {"Windsurf Helper (Plugin)", "Windsurf", windsurfBundleID},
    {"Terminal", "Terminal", terminalBundleID},
    {"iTerm2", "iTerm", itermBundleID},
    {"ghostty", "Ghostty", ghosttyBundleID},
    {"Ghostty", "Ghostty", ghosttyBundleID},
    {"Warp", "Warp", warpBundleID},
    {"stable", "Warp", warpBundleID},
    {"wezterm-gui", "WezTerm", weztermBundleID},
    {"kitty", "kitty", kittyBundleID},
    {"Alacritty", "Alacritty", alacrittyBundleID},
    {"Cursor", "Cursor", cursorBundleID},
    {"Code", "VS Code", vscodeBundleID},
    {"Electron", "VS Code", vscodeBundleID},
    {"Windsurf", "Windsurf", windsurfBundleID},
    {"zed", "Zed", zedBundleID},
    {"Zed", "Zed", zedBundleID},
}};

// How many ancestors of an agent process are compared with the host table:
// the parent and at most eleven further. It also ends any cycle of parents.
inline constexpr int maxHostAncestors = 12;

// One session per agent process whose parent is not the same agent, in the
// order of the rows; a repeated process id counts once, and its first row
// stands for it. A session without a host reads "Terminal" and has no
// bundle identifier.
std::vector<AgentSession> sessions(std::span<const SessionResolver::ProcessEntry> ps,
                                   const std::map<std::int64_t, std::string>& cwds);

// The branch a HEAD file names ("ref: refs/heads/<name>"); none for a
// detached HEAD or a reference outside refs/heads/.
std::optional<std::string> branch(std::string_view headText);

}  // namespace Kestrel::SessionDiscovery
