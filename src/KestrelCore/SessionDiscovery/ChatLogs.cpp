#include "KestrelCore/SessionDiscovery/ChatLogs.hpp"

#include <nlohmann/json.hpp>

#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelCore/SessionDiscovery/TranscriptText.hpp"
#include "KestrelProtocol/Pairing/SHA256Digest.hpp"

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
    if (!type || *type != "user") return;
    if (subtype && *subtype != "mid_turn_user_message") return;
    if (std::string text = messageText(entry); !text.empty()) candidates.firstMessage = std::move(text);
  }
}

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
  std::string text = contentText(memberOf(entry, "content"));
  if (text.empty()) {
    if (const auto* message = chatMember(entry, "message", nlohmann::json::value_t::object)) {
      text = contentText(memberOf(*message, "parts")) + contentText(memberOf(*message, "content"));
    }
  }
  return SessionText::cleanTitle(text);
}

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
