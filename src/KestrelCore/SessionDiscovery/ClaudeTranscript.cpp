/*
 * Reads a Claude Code transcript line by line for its session signals and for when the assistant
 * ended a turn. signals makes one pass keeping the latest titles, branch and parseable timestamp,
 * the first real user prompt, a busy flag and views of the last `recentEntries` raw lines, which
 * are then parsed again, newest first, for file names. finishedTurn is a separate scan that stops
 * at its first match.
 */
#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"

#include <algorithm>
#include <deque>

#include "KestrelCore/SessionDiscovery/TranscriptLines.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ClaudeTranscript {
namespace {

using Kind = JSONValue::Kind;
using TranscriptLines::ofKind;
using TranscriptLines::string;

// The text of a message: its string content, or the texts of its text
// parts joined by spaces; trimmed.
std::optional<std::string> claudeMessageText(const std::optional<JSONValue>& message) {
  // A non-object message, or content that is neither a string nor an array of objects, gives none;
  // string content may give empty text, which the caller rejects.
  const auto object = ofKind(message, Kind::object);
  if (!object) return std::nullopt;
  const auto content = TranscriptLines::member(*object, "content");
  std::string text;
  if (const auto plain = string(content)) {
    text = *plain;
  } else if (content && TranscriptLines::isArrayOfObjects(*content)) {
    bool any = false;
    // Only parts typed "text" with string text count, joined by one space: a text "a", an image
    // and a text "b" give "a b"; an array with none gives none.
    content->forEachItem([&](std::size_t, const JSONValue& part) {
      const auto [type, partText] = TranscriptLines::members<2>(part, {"type", "text"});
      if (string(type) != "text" || !string(partText)) return;
      if (any) text += ' ';
      text += *string(partText);
      any = true;
    });
    if (!any) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return std::string(UnicodeText::trimmedWhiteSpace(text));
}

// The files an entry names: tool inputs' paths with a full stop (their last
// component), then the names its texts mention.
void addMentionedFiles(const JSONValue& entry, std::vector<std::string>& list) {
  const auto message = ofKind(TranscriptLines::member(entry, "message"), Kind::object);
  if (!message) return;
  const auto content = TranscriptLines::member(*message, "content");
  if (content && TranscriptLines::isArrayOfObjects(*content)) {
    content->forEachItem([&](std::size_t, const JSONValue& part) {
      const auto [input, text] = TranscriptLines::members<2>(part, {"input", "text"});
      if (const auto inputObject = ofKind(input, Kind::object)) {
        const auto paths = TranscriptLines::members<3>(*inputObject, {"file_path", "path", "notebook_path"});
        for (const auto& path : paths) {
          const auto value = string(path);
          // The full stop may sit anywhere in the path: "/src/app.ts" adds "app.ts",
          // "/a.b/Makefile" adds "Makefile", "/src/Makefile" adds nothing.
          if (value && value->find('.') != std::string_view::npos) {
            TranscriptLines::addRecentFile(list, std::string(PathText::lastComponent(*value)));
          }
        }
      }
      if (const auto partText = string(text)) {
        for (std::string& name : fileNames(*partText)) TranscriptLines::addRecentFile(list, std::move(name));
      }
    });
  } else if (const auto plain = string(content)) {
    for (std::string& name : fileNames(*plain)) TranscriptLines::addRecentFile(list, std::move(name));
  }
}

}  // namespace

SessionSignals signals(std::string_view jsonl, std::optional<Date> modified, std::size_t recentEntries) {
  std::optional<std::string> customTitle, aiTitle, summary, firstPrompt, branch;
  std::optional<Date> lastTime;
  bool working = false;
  // The raw lines of the last entries, read again for file names at the end.
  std::deque<std::string_view> recent;

  TranscriptLines::forEachObject(jsonl, [&](std::string_view line, const JSONValue& entry) {
    const auto [type, custom, ai, summaryText, isMeta, gitBranch, timestamp, message] = TranscriptLines::members<8>(
        entry, {"type", "customTitle", "aiTitle", "summary", "isMeta", "gitBranch", "timestamp", "message"});
    const std::optional<std::string_view> kind = string(type);
    // Later custom and AI titles replace earlier ones and empty ones are ignored, but any string
    // summary, even an empty one, replaces the last.
    if (kind == "custom-title" && string(custom) && !string(custom)->empty()) customTitle = std::string(*string(custom));
    if (kind == "ai-title" && string(ai) && !string(ai)->empty()) aiTitle = std::string(*string(ai));
    if (kind == "summary" && string(summaryText)) summary = std::string(*string(summaryText));
    // A non-boolean isMeta does not exclude the entry; an empty prompt or one starting with "<"
    // leaves the search open for later user entries.
    if (!firstPrompt && kind == "user" && !(isMeta && isMeta->kind() == Kind::boolean && isMeta->boolean())) {
      if (auto text = claudeMessageText(message); text && !text->empty() && !text->starts_with('<')) {
        firstPrompt = std::move(text);
      }
    }
    if (const auto name = string(gitBranch); name && !name->empty() && *name != "HEAD") branch = std::string(*name);
    if (const auto stamp = string(timestamp)) {
      // A later unparseable timestamp keeps the earlier time, so this is the last parseable stamp
      // in file order, not the latest date.
      if (const auto time = SessionDiscovery::parseTimestamp(*stamp)) lastTime = time;
    }
    // Each user entry marks a turn under way; an assistant entry clears it unless it stopped for
    // tool use; other kinds leave it. User, then assistant with end_turn, then a system entry
    // gives false.
    if (kind == "user") {
      working = true;
    } else if (kind == "assistant") {
      const auto messageObject = ofKind(message, Kind::object);
      working = messageObject && string(TranscriptLines::member(*messageObject, "stop_reason")) == "tool_use";
    }
    if (recentEntries > 0) {
      // The views point into `jsonl`; with recentEntries 0 no lines are kept and no file names are
      // found.
      recent.push_back(line);
      if (recent.size() > recentEntries) recent.pop_front();
    }
  });

  SessionSignals result;
  // Names are listed once, most recent entry first; later entries can only
  // add names after the first twenty.
  std::vector<std::string> files;
  // Newest line first; no further line is read once the list holds maxRecentFiles names.
  for (auto line = recent.rbegin(); line != recent.rend() && files.size() < TranscriptLines::maxRecentFiles; ++line) {
    TranscriptLines::forEachObject(*line, [&](std::string_view, const JSONValue& entry) { addMentionedFiles(entry, files); });
  }

  if (customTitle) {
    result.title = customTitle;
  } else if (aiTitle) {
    result.title = aiTitle;
  } else if (summary) {
    result.title = summary;
  } else if (firstPrompt) {
    result.title = SessionDiscovery::clip(*firstPrompt);
  }
  result.lastActivity = lastTime ? lastTime : modified;
  result.recentFiles = std::move(files);
  result.gitBranch = std::move(branch);
  result.isBusy = working;
  result.titleIsNamed = customTitle.has_value();
  return result;
}

std::optional<Date> finishedTurn(std::string_view jsonl, Date after) {
  std::optional<Date> finished;
  // Returning true keeps scanning and false stops it, so the first match in file order wins even
  // if a later one is earlier in time.
  TranscriptLines::forEachObject(jsonl, [&](std::string_view, const JSONValue& entry) {
    const auto [type, timestamp, message] = TranscriptLines::members<3>(entry, {"type", "timestamp", "message"});
    if (string(type) != "assistant") return true;
    const auto stamp = string(timestamp);
    const auto time = stamp ? SessionDiscovery::parseTimestamp(*stamp) : std::nullopt;
    // Strictly later: an entry stamped exactly at `after`, or with no parseable stamp, is skipped.
    if (!time || *time <= after) return true;
    const auto messageObject = ofKind(message, Kind::object);
    // Only stop_reason "end_turn" ends a turn; tool_use or a missing reason keeps looking.
    if (!messageObject || string(TranscriptLines::member(*messageObject, "stop_reason")) != "end_turn") return true;
    finished = time;
    return false;
  });
  return finished;
}

}  // namespace Kestrel::ClaudeTranscript
