/*
 * Builds Codex thread records: CodexIndex::titles maps thread ids to cleaned names from the index,
 * and CodexTranscript::thread combines that map with the rollout's facts from info, so the index
 * is read first and passed in.
 */
#include "KestrelCore/SessionDiscovery/CodexThread.hpp"

#include "KestrelCore/Agents/ConversationLinks.hpp"
#include "KestrelCore/SessionDiscovery/CodexTranscript.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptLines.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(CodexThread, KESTREL_FIELD(id), KESTREL_FIELD(cwd), KESTREL_FIELD(kind), KESTREL_FIELD(title),
                      KESTREL_FIELD(startedAt), KESTREL_FIELD(lastActivity))

TextMap CodexIndex::titles(std::string_view jsonl) {
  TextMap titles;
  TranscriptLines::forEachObject(jsonl, [&](std::string_view, const JSONValue& entry) {
    const auto [id, name] = TranscriptLines::members<2>(entry, {"id", "thread_name"});
    const auto idText = TranscriptLines::string(id);
    const auto nameText = TranscriptLines::string(name);
    if (!idText || !nameText) return;
    std::string title = SessionText::cleanTitle(*nameText);
    // insert_or_assign lets a later line replace an earlier title, while a name that cleans to
    // empty leaves any earlier one in place.
    if (!title.empty()) titles.insert_or_assign(std::string(*idText), std::move(title));
  });
  return titles;
}

std::optional<CodexThread> CodexTranscript::thread(std::string_view jsonl, std::optional<Date> modified,
                                                   const TextMap& titles) {
  Info facts = info(jsonl, modified);
  // An id that is missing or not a UUID yields none.
  if (!facts.id || !ConversationLinks::isUUID(*facts.id)) return std::nullopt;
  CodexThread thread;
  thread.id = std::move(*facts.id);
  // A missing source or any other value keeps the default app kind.
  if (facts.source == "cli" || facts.source == "exec") {
    thread.kind = CodexThread::Kind::cli;
  } else if (facts.source == "subagent") {
    thread.kind = CodexThread::Kind::subagent;
  }
  if (const auto named = titles.find(thread.id); named != titles.end()) {
    thread.title = named->second;
  } else {
    thread.title = std::move(facts.signals.title);
  }
  thread.cwd = std::move(facts.cwd);
  thread.startedAt = facts.startedAt;
  // Taken from `modified`, not from any timestamp in the rollout.
  thread.lastActivity = modified;
  return thread;
}

}  // namespace Kestrel
