#include "KestrelCore/SessionDiscovery/CodexTranscript.hpp"

#include <algorithm>
#include <deque>

#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptLines.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(CodexTranscript::Info, KESTREL_FIELD(cwd), KESTREL_FIELD(signals), KESTREL_FIELD(id),
                      KESTREL_FIELD(source), KESTREL_FIELD(originator), KESTREL_FIELD(startedAt))

}  // namespace Kestrel

namespace Kestrel::CodexTranscript {
namespace {

using Kind = JSONValue::Kind;
using TranscriptLines::ofKind;
using TranscriptLines::string;

constexpr std::string_view requestMarker = "## My request:";

// The user's request in a message payload, or none: the text parts joined
// and trimmed, only what follows the request marker when there is one, and
// never a text that starts with "<" (the agent's own framing).
std::optional<std::string> userRequest(const JSONValue& payload) {
  const auto [type, role, content] = TranscriptLines::members<3>(payload, {"type", "role", "content"});
  if (string(type) != "message" || string(role) != "user") return std::nullopt;
  if (!content || !TranscriptLines::isArrayOfObjects(*content)) return std::nullopt;
  std::string joined;
  bool any = false;
  content->forEachItem([&](std::size_t, const JSONValue& part) {
    const auto text = string(TranscriptLines::member(part, "text"));
    if (!text) return;
    if (any) joined += ' ';
    joined += *text;
    any = true;
  });
  std::string_view request = UnicodeText::trimmedWhiteSpace(joined);
  if (const std::size_t marker = request.find(requestMarker); marker != std::string_view::npos) {
    request = UnicodeText::trimmedWhiteSpace(request.substr(marker + requestMarker.size()));
  }
  if (request.empty() || request.starts_with('<')) return std::nullopt;
  return std::string(request);
}

}  // namespace

Info info(std::string_view jsonl, std::optional<Date> modified) {
  Info result;
  std::optional<std::string> branch, request;
  std::deque<std::string_view> recent;

  TranscriptLines::forEachObject(jsonl, [&](std::string_view line, const JSONValue& entry) {
    const auto [type, payloadValue] = TranscriptLines::members<2>(entry, {"type", "payload"});
    const auto payload = ofKind(payloadValue, Kind::object);
    if (payload && string(type) == "session_meta") {
      const auto [cwd, id, originator, source, git, timestamp] = TranscriptLines::members<6>(
          *payload, {"cwd", "id", "originator", "source", "git", "timestamp"});
      if (const auto text = string(cwd)) result.cwd = std::string(*text);
      if (const auto text = string(id)) result.id = std::string(*text);
      if (const auto text = string(originator)) result.originator = std::string(*text);
      if (const auto text = string(source)) {
        result.source = std::string(*text);
      } else if (ofKind(source, Kind::object)) {
        result.source = "subagent";
      }
      if (const auto gitObject = ofKind(git, Kind::object)) {
        if (const auto name = string(TranscriptLines::member(*gitObject, "branch"))) branch = std::string(*name);
      }
      if (const auto stamp = string(timestamp)) {
        if (const auto time = SessionDiscovery::parseTimestamp(*stamp)) result.startedAt = time;
      }
    }
    // A missing payload reads as an empty object, which holds no request.
    if (!request && payload) request = userRequest(*payload);
    recent.push_back(line);
    if (recent.size() > recentLines) recent.pop_front();
  });

  // The names are searched in each line as the project's writer puts it
  // back, escapes included, so a name right after an escaped line feed keeps
  // the escape's letter.
  std::vector<std::string> files;
  for (auto line = recent.rbegin(); line != recent.rend() && files.size() < TranscriptLines::maxRecentFiles; ++line) {
    TranscriptLines::forEachObject(*line, [&](std::string_view, const JSONValue& entry) {
      const auto text = TranscriptLines::compactText(entry);
      if (!text) return;
      for (std::string& name : ClaudeTranscript::fileNames(*text)) {
        TranscriptLines::addRecentFile(files, std::move(name));
      }
    });
  }

  if (request) result.signals.title = SessionDiscovery::clip(*request);
  result.signals.lastActivity = modified;
  result.signals.recentFiles = std::move(files);
  result.signals.gitBranch = std::move(branch);
  return result;
}

}  // namespace Kestrel::CodexTranscript
