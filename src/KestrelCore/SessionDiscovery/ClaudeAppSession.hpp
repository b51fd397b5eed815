#pragma once
// Conversations of the Claude desktop app, one JSON file each, and the live
// records running Claude Code processes keep. The host reads the files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ClaudeAppSession {
  std::string sessionID;  // "local_" and 1 to 64 safe characters
  std::optional<std::string> cliSessionID;  // the Claude Code session running it
  std::optional<std::string> cwd;
  std::optional<std::string> title;  // cleaned, never empty
  std::optional<Date> lastActivity;
  std::optional<Date> lastFocused;

  KESTREL_RECORD(ClaudeAppSession)
};

struct ClaudeLiveSession {
  std::int64_t pid = 0;
  std::string sessionID;
  std::optional<std::string> cwd;
  std::optional<std::string> name;  // cleaned, never empty
  bool nameIsDerived = false;  // made up by the agent, not given by the user
  std::optional<std::string> entrypoint;
  std::optional<std::string> hostSessionID;  // the hosting app conversation
  std::optional<std::string> status;
  std::optional<Date> startedAt;

  // Such a process serves a desktop-app conversation, not a terminal one.
  bool isAppHosted() const;

  KESTREL_RECORD(ClaudeLiveSession)
};

namespace ClaudeAppSessions {

// "local_*.json": the names of the app's conversation files.
bool isSessionFile(std::string_view fileName);

// None for anything but an object with a well-formed, unarchived id.
std::optional<ClaudeAppSession> parse(std::string_view bytes);

}  // namespace ClaudeAppSessions

namespace ClaudeLiveRegistry {

// None without a numeric pid that fits 64 bits or without a session id.
std::optional<ClaudeLiveSession> parse(std::string_view bytes);

}  // namespace ClaudeLiveRegistry

}  // namespace Kestrel
