// The Claude desktop app's conversation files and Claude Code's live-process
// records as the host reads them: any bytes give a session or none, never an
// error, and what is read keeps the shapes callers rely on.

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/ClaudeAppSession.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"

KESTREL_FUZZ_TARGET(ClaudeAppSession) {
  using namespace Kestrel;
  if (const auto app = ClaudeAppSessions::parse(data)) {
    if (!app->sessionID.starts_with("local_") || app->sessionID.size() < 7 || app->sessionID.size() > 70) {
      Fuzz::fail("an app session id out of shape");
    }
    if (!SessionText::isSafeID(std::string_view(app->sessionID).substr(6))) Fuzz::fail("an unsafe app session id");
    if (app->title && app->title->empty()) Fuzz::fail("an empty title kept");
  }
  if (const auto live = ClaudeLiveRegistry::parse(data)) {
    if (live->sessionID.empty()) Fuzz::fail("a live session without an id");
    if (live->name && live->name->empty()) Fuzz::fail("an empty name kept");
  }
}
