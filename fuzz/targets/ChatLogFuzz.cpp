// Gemini CLI's and Qwen Code's chat logs and Gemini's projects file as the
// host reads them: any bytes give a record or none, never an error; a
// record has something to pair it by and a one-line title.

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(ChatLog) {
  using namespace Kestrel;
  if (const auto chat = ChatLogs::parse(data, AgentClient::qwenCode, std::nullopt)) {
    if (chat->client != AgentClient::qwenCode) Fuzz::fail("the agent changed");
    if (chat->title) {
      if (chat->title->empty()) Fuzz::fail("an empty title kept");
      if (chat->title->find('\n') != std::string::npos) Fuzz::fail("a title of several lines");
      if (UnicodeText::graphemeCount(*chat->title) > SessionText::maxTitleLength) Fuzz::fail("a title too long");
    }
  }
  ChatLogs::geminiProjects(data);
}
