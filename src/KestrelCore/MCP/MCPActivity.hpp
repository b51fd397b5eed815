#pragma once
// What the MCP handler tells its host about the agents it serves: a session
// that named its client, a tool or prompt answered, a request refused, the
// phone chosen for a live tool, and a tool call that failed in a way no tool
// foresaw. The host shows these and counts them; it never sees arguments or
// results.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Kestrel {

struct MCPActivity {
  // An initialize request named its client; `client` is its client word.
  struct Session {
    std::string client;
    bool operator==(const Session&) const = default;
  };
  // A tool call was answered, or a prompt was served. `name` is a known tool
  // name or "other" (or one of the two fixed prompt words), so that agents'
  // free text never reaches the host.
  struct Tool {
    std::string name;
    bool ok = true;
    std::int64_t milliseconds = 0;
    std::optional<std::string> client;
    bool operator==(const Tool&) const = default;
  };
  // A method that is not offered, or a prompt that could not be served.
  struct Refused {
    std::int64_t code = 0;
    std::optional<std::string> name;
    bool operator==(const Refused&) const = default;
  };
  // The phone a live tool drives was chosen; `how` is the outcome word.
  struct LiveTarget {
    std::string how;
    bool operator==(const LiveTarget&) const = default;
  };

  // A tool call ended in a failure that no tool turned into a sentence of its
  // own (a fault of this program or of a host hook). The agent read only
  // that the call failed; `cause` is the failure's own description, for the
  // host's log. `name` as in `Tool`, or the method when the failure came
  // outside a tool call (answered as a JSON-RPC internal error).
  struct Failure {
    std::string name;
    std::string cause;
    bool operator==(const Failure&) const = default;
  };

  std::variant<Session, Tool, Refused, LiveTarget, Failure> value;

  bool operator==(const MCPActivity&) const = default;

  // The agent family of a client name, as one of a fixed set of words
  // ("claude_code", "cursor", ...), or "other". Matching is by fragment of the
  // lower-cased name and the first matching row wins, so the more specific
  // fragments come first.
  static std::string clientWord(std::string_view clientName);
};

}  // namespace Kestrel
