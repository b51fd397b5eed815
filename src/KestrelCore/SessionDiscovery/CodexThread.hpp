#pragma once
// One Codex thread as the catalog lists it, read from a rollout and named
// from Codex's thread index when the user renamed it there.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct CodexThread {
  enum class Kind { app, cli, subagent };  // the Codex app's, a terminal's, started by another thread

  std::string id;  // a UUID
  std::optional<std::string> cwd;
  Kind kind = Kind::app;
  std::optional<std::string> title;
  std::optional<Date> startedAt;
  std::optional<Date> lastActivity;

  KESTREL_RECORD(CodexThread)
};

template <>
struct EnumText<CodexThread::Kind> {
  static constexpr std::string_view typeName = "CodexThread.Kind";
  static constexpr std::array<std::string_view, 3> raw = {"app", "cli", "subagent"};
};

namespace CodexIndex {

// Thread id to title from the index's JSON lines ("id" and "thread_name"),
// titles cleaned; a later line for an id replaces an earlier one, and a
// name that cleans to nothing adds nothing.
TextMap titles(std::string_view jsonl);

}  // namespace CodexIndex

namespace CodexTranscript {

// None unless the rollout names a UUID thread id. Sources "cli" and "exec"
// are terminal threads, "subagent" a subagent's, anything else the app's;
// the index's title wins over the transcript's first request, and the last
// activity is `modified`.
std::optional<CodexThread> thread(std::string_view jsonl, std::optional<Date> modified, const TextMap& titles);

}  // namespace CodexTranscript

}  // namespace Kestrel
