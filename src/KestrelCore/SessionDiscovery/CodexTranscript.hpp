#pragma once
// What a Codex rollout (JSON lines) tells about its conversation: who and
// where from its session header lines, and the title, recent files and
// branch the destination ranking weighs.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Agents/SessionSignals.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel::CodexTranscript {

struct Info {
  std::optional<std::string> cwd;
  SessionSignals signals;
  std::optional<std::string> id;
  std::optional<std::string> source;  // "subagent" when the header's source is an object
  std::optional<std::string> originator;
  std::optional<Date> startedAt;

  KESTREL_RECORD(Info)
};

// How many of the last lines are searched for file names.
inline constexpr std::size_t recentLines = 50;

// Header lines ("session_meta") replace only the fields they carry; the
// title is the user's first request; lastActivity is `modified`, whatever
// the rollout's own times say.
Info info(std::string_view jsonl, std::optional<Date> modified);

}  // namespace Kestrel::CodexTranscript
