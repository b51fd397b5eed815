/*
 * Reads an agent's chat log into a ChatRecord, whether the log is one JSON object or JSON lines.
 * parse first tries the whole text as one object and feeds record() that object and, when every
 * item of its "messages" array is an object, each message. Otherwise it feeds each JSON line to
 * record(). record() fills the id, project hash, folder and start time once, collects title
 * candidates, and parse then picks the title. geminiProjects and the two name helpers serve
 * locating logs on disk.
 */
#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "KestrelCore/SessionDiscovery/ClaudeTranscript.hpp"
#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::ChatLogs {
namespace {

// The member of an object when it has the given type; none otherwise.
const nlohmann::json* chatMember(const nlohmann::json& object, std::string_view key, nlohmann::json::value_t type) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->type() == type ? &*found : nullptr;
}

const std::string* chatString(const nlohmann::json& object, std::string_view key) {
  const auto* value = chatMember(object, key, nlohmann::json::value_t::string);
  return value ? &value->get_ref<const std::string&>() : nullptr;
}

const std::string* nonEmptyString(const nlohmann::json& object, std::string_view key) {
  const std::string* text = chatString(object, key);
  return text && !text->empty() ? text : nullptr;
}

// The first value seen wins; later entries never overwrite a field already set.
void setIfAbsent(std::optional<std::string>& field, const std::string* value) {
  if (!field && value) field = *value;
}

}  // namespace

void record(const nlohmann::json& entry, ChatRecord& chat, TitleCandidates& candidates) {
  using Type = nlohmann::json::value_t;
  setIfAbsent(chat.id, chatString(entry, "sessionId"));
  setIfAbsent(chat.projectHash, chatString(entry, "projectHash"));
  setIfAbsent(chat.cwd, chatString(entry, "cwd"));
  if (!chat.startedAt) {
    if (const std::string* start = chatString(entry, "startTime")) chat.startedAt = SessionDiscovery::parseTimestamp(*start);
  }
  // Summaries, unlike the identity fields, are overwritten by each later non-empty one, so the
  // last summary in the log is kept; the "$set" form below does the same.
  if (const std::string* summary = nonEmptyString(entry, "summary")) candidates.summary = SessionText::cleanTitle(*summary);
  const std::string* subtype = chatString(entry, "subtype");
  if (subtype && *subtype == "custom_title") {
    if (const auto* payload = chatMember(entry, "systemPayload", Type::object)) {
      if (const std::string* title = nonEmptyString(*payload, "customTitle")) {
        candidates.customTitle = SessionText::cleanTitle(*title);
      }
    }
  }
  if (const auto* set = chatMember(entry, "$set", Type::object)) {
    if (const std::string* summary = nonEmptyString(*set, "summary")) candidates.summary = SessionText::cleanTitle(*summary);
  }
  if (!candidates.firstMessage) {
    const std::string* type = chatString(entry, "type");
    // Only user entries count. A user entry with any subtype other than mid_turn_user_message is
    // skipped, while one with no subtype counts.
    if (!type || *type != "user") return;
    if (subtype && *subtype != "mid_turn_user_message") return;
    // A message that cleans to empty leaves the slot open, so a later user entry can still supply
    // the first message.
    if (std::string text = messageText(entry); !text.empty()) candidates.firstMessage = std::move(text);
  }
}

// A string is taken whole and an object gives its "text" string. In an array, a single non-object
// item makes the whole result empty. Otherwise the string "text" members are joined with single
// spaces and other items are skipped: [{"text":"a"},{"type":"image"},{"text":"b"}] gives "a b".
std::string contentText(const nlohmann::json* value) {
  if (value == nullptr) return {};
  if (value->is_string()) return value->get<std::string>();
  if (value->is_object()) {
    const std::string* text = chatString(*value, "text");
    return text ? *text : std::string();
  }
  if (!value->is_array()) return {};
  for (const auto& item : *value) {
    if (!item.is_object()) return {};
  }
  std::string joined;
  bool any = false;
  for (const auto& item : *value) {
    const std::string* text = chatString(item, "text");
    if (!text) continue;
    if (any) joined += ' ';
    joined += *text;
    any = true;
  }
  return joined;
}

std::string messageText(const nlohmann::json& entry) {
  const auto memberOf = [](const nlohmann::json& object, std::string_view key) -> const nlohmann::json* {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
  };
  // Top-level "content" comes first. Only when it yields nothing are the message's "parts" and
  // "content" used, joined with no separator.
  std::string text = contentText(memberOf(entry, "content"));
  if (text.empty()) {
    if (const auto* message = chatMember(entry, "message", nlohmann::json::value_t::object)) {
      text = contentText(memberOf(*message, "parts")) + contentText(memberOf(*message, "content"));
    }
  }
  return SessionText::cleanTitle(text);
}

// Lowercase hex of the path's SHA-256 digest, high nibble first: the byte 0xA3 becomes "a3", so
// the result has 64 characters.
std::string projectHash(std::string_view path) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char byte : SHA256Digest::hash(path)) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0x0F];
  }
  return hex;
}

}  // namespace Kestrel::ChatLogs

namespace Kestrel::ChatLogs {
namespace {

// The log as one JSON object, or none. The parse stops at the first byte
// that cannot continue the document, so a JSON-lines log fails at its
// second line whatever its size; too deep a document counts as none, its
// deep parts never built.
std::optional<nlohmann::json> oneDocument(std::string_view text) {
  std::size_t first = 0;
  // Only spaces, tabs and line breaks are skipped. A text that is empty or starts with anything
  // but '{' is left to the JSON-lines path.
  while (first < text.size() && (text[first] == ' ' || text[first] == '\t' || text[first] == '\r' || text[first] == '\n')) {
    ++first;
  }
  if (first == text.size() || text[first] != '{') return std::nullopt;
  bool tooDeep = false;
  // Returning false drops the value. Once one object or array opens at maxJSONDepth, every later
  // event is dropped too.
  const auto keep = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start) &&
        depth >= static_cast<int>(maxJSONDepth)) {
      tooDeep = true;
    }
    return !tooDeep;
  };
  // With exceptions off, malformed input comes back as a discarded value rather than a throw.
  nlohmann::json document = nlohmann::json::parse(text, keep, /*allow_exceptions=*/false);
  if (tooDeep || document.is_discarded() || !document.is_object()) return std::nullopt;
  return document;
}

std::optional<Date> timestampOf(const nlohmann::json& object, std::string_view key) {
  const std::string* text = chatString(object, key);
  return text ? SessionDiscovery::parseTimestamp(*text) : std::nullopt;
}

const std::string* nonEmpty(const std::optional<std::string>& text) { return text && !text->empty() ? &*text : nullptr; }

}  // namespace

std::optional<ChatRecord> parse(std::string_view text, AgentClient client, std::optional<Date> modified) {
  ChatRecord chat{.client = client, .lastActivity = modified};
  TitleCandidates candidates;
  if (const auto document = oneDocument(text)) {
    record(*document, chat, candidates);
    if (const auto* messages = chatMember(*document, "messages", nlohmann::json::value_t::array)) {
      // If any message is not an object, no message is recorded and only the top-level object
      // counts.
      const bool allObjects =
          std::all_of(messages->begin(), messages->end(), [](const nlohmann::json& item) { return item.is_object(); });
      if (allObjects) {
        for (const auto& message : *messages) record(message, chat, candidates);
      }
    }
    // The file's modification time, when given, takes precedence over the log's own "lastUpdated".
    if (!chat.lastActivity) chat.lastActivity = timestampOf(*document, "lastUpdated");
  } else {
    SessionDiscovery::forEachJSONLine(text, [&](nlohmann::json& entry) {
      record(entry, chat, candidates);
      // "timestamp" is used only when no entry so far has given a start time, whether through
      // "startTime" or an earlier line.
      if (!chat.startedAt) chat.startedAt = timestampOf(entry, "timestamp");
    });
  }
  // A log with no id, project hash, folder or first message gives no record at all.
  if (!chat.id && !chat.projectHash && !chat.cwd && !candidates.firstMessage) return std::nullopt;
  // A custom title beats a summary, which beats the clipped first user message; empty candidates
  // are passed over.
  if (const std::string* custom = nonEmpty(candidates.customTitle)) {
    chat.title = *custom;
  } else if (const std::string* summary = nonEmpty(candidates.summary)) {
    chat.title = *summary;
  } else if (const std::string* prompt = nonEmpty(candidates.firstMessage)) {
    chat.title = SessionDiscovery::clip(*prompt);
  }
  return chat;
}

TextMap geminiProjects(std::string_view bytes) {
  const auto document = oneDocument(bytes);
  if (!document) return {};
  const auto* projects = chatMember(*document, "projects", nlohmann::json::value_t::object);
  if (!projects) return {};
  TextMap map;
  for (const auto& [key, value] : projects->items()) {
    // A single non-string value empties the whole map rather than being skipped.
    if (!value.is_string()) return {};
    map.emplace(key, value.get<std::string>());
  }
  return map;
}

// Qwen's project folder names follow the same rule as Claude Code transcript folders.
std::string qwenProjectDirName(std::string_view folder) { return ClaudeTranscript::projectDirName(folder); }

}  // namespace Kestrel::ChatLogs
