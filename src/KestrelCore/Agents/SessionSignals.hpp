#pragma once
// What a conversation's transcript tells about it, read by the transcript
// readers and weighed by the destination ranking. Stored as JSON keyed by
// the session's id.

#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct SessionSignals {
  std::optional<std::string> title;
  std::optional<Date> lastActivity;
  std::vector<std::string> recentFiles;  // paths or bare file names, most recent first
  std::optional<std::string> gitBranch;
  bool isBusy = false;        // the agent is in the middle of a turn
  bool titleIsNamed = false;  // the title was given to the conversation, not derived from it

  // What a conversation without a transcript reads as.
  static SessionSignals empty() { return {}; }

  KESTREL_RECORD(SessionSignals)
};

}  // namespace Kestrel
