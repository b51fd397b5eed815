// Codex rollouts and the Gemini and Qwen chat logs as the host reads them
// from disk: any text gives an answer, never an error; the rollout's
// recent files are at most twenty and distinct, and its activity is the
// file's; chat-log entries fill each record field once.

#include <nlohmann/json.hpp>

#include <set>

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"
#include "KestrelCore/SessionDiscovery/CodexTranscript.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(CodexTranscript) {
  using namespace Kestrel;
  const Date modified = Date::fromSecondsSince1970(1'700'000'000);
  const CodexTranscript::Info info = CodexTranscript::info(data, modified);
  const auto& files = info.signals.recentFiles;
  if (files.size() > 20) Fuzz::fail("more than twenty recent files");
  if (std::set<std::string>(files.begin(), files.end()).size() != files.size()) Fuzz::fail("a recent file listed twice");
  if (info.signals.lastActivity != modified || info.signals.isBusy || info.signals.titleIsNamed) {
    Fuzz::fail("signals a rollout cannot give");
  }
  if (info.signals.title && info.signals.title->starts_with('<')) Fuzz::fail("a framing text taken as the request");

  ChatRecord chat{AgentClient::qwenCode};
  ChatLogs::TitleCandidates candidates;
  std::optional<std::string> firstID;
  for (const nlohmann::json& entry : SessionDiscovery::jsonLines(data)) {
    if (!entry.is_object()) Fuzz::fail("a line that is not an object");
    ChatLogs::record(entry, chat, candidates);
    if (firstID && chat.id != firstID) Fuzz::fail("a later entry replaced the chat's id");
    firstID = chat.id;
    if (UnicodeText::graphemeCount(ChatLogs::messageText(entry)) > SessionText::maxTitleLength) {
      Fuzz::fail("a message text longer than a title");
    }
  }
}
