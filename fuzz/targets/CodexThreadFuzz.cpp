// Codex's thread index and rollouts as the host reads them: any bytes give
// titles and a thread or none, never an error, and a thread always has the
// id a link can carry.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/ConversationLinks.hpp"
#include "KestrelCore/SessionDiscovery/CodexThread.hpp"

KESTREL_FUZZ_TARGET(CodexThread) {
  using namespace Kestrel;
  const TextMap titles = CodexIndex::titles(data);
  for (const auto& [id, title] : titles) {
    if (title.empty()) Fuzz::fail("an empty title kept in the index");
  }
  if (const auto thread = CodexTranscript::thread(data, std::nullopt, titles)) {
    if (!ConversationLinks::isUUID(thread->id)) Fuzz::fail("a thread whose id is no UUID");
    if (thread->lastActivity) Fuzz::fail("a last activity without a modification time");
  }
}
