// Claude Code transcripts as the host reads them from disk: any text gives
// signals, never an error, with at most twenty distinct recent files and a
// title no longer than its sources allow.

#include <algorithm>
#include <set>

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"

KESTREL_FUZZ_TARGET(ClaudeTranscript) {
  using namespace Kestrel;
  const Date modified = Date::fromSecondsSince1970(1'700'000'000);
  const std::size_t recent = data.empty() ? 0 : static_cast<unsigned char>(data[0]) % 8;
  const SessionSignals signals = ClaudeTranscript::signals(data, modified, recent);
  if (signals.recentFiles.size() > 20) Fuzz::fail("more than twenty recent files");
  if (std::set<std::string>(signals.recentFiles.begin(), signals.recentFiles.end()).size() != signals.recentFiles.size()) {
    Fuzz::fail("a recent file listed twice");
  }
  if (recent == 0 && !signals.recentFiles.empty()) Fuzz::fail("recent files from no entries");
  if (!signals.lastActivity) Fuzz::fail("no last activity though the file has a time");
  if (signals.titleIsNamed && !signals.title) Fuzz::fail("a named title that is absent");
  if (signals.gitBranch == "HEAD" || signals.gitBranch == "") Fuzz::fail("a branch that is no branch");
  if (const auto finished = ClaudeTranscript::finishedTurn(data, modified); finished && *finished <= modified) {
    Fuzz::fail("a finished turn not after the given time");
  }
}
