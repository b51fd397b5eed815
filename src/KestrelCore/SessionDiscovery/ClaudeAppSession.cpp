/*
 * Turns the bytes of one Claude desktop-app conversation file, or of one live-process record, into
 * a typed record or none. Both parse functions follow the same path: the bytes must decode to a
 * JSON object, string members are read with non-strings treated as absent, and titles or names
 * that clean to nothing are dropped. App sessions then need a valid "local_" id and no true
 * "isArchived"; live records need a pid that fits 64 bits and a non-empty session id.
 */
#include "KestrelCore/SessionDiscovery/ClaudeAppSession.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "KestrelCore/SessionDiscovery/SessionText.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ClaudeAppSession, KESTREL_FIELD(sessionID), KESTREL_FIELD(cliSessionID), KESTREL_FIELD(cwd),
                      KESTREL_FIELD(title), KESTREL_FIELD(lastActivity), KESTREL_FIELD(lastFocused))

KESTREL_DEFINE_RECORD(ClaudeLiveSession, KESTREL_FIELD(pid), KESTREL_FIELD(sessionID), KESTREL_FIELD(cwd),
                      KESTREL_FIELD(name), KESTREL_FIELD(nameIsDerived).defaulted(), KESTREL_FIELD(entrypoint),
                      KESTREL_FIELD(hostSessionID), KESTREL_FIELD(status), KESTREL_FIELD(startedAt))

namespace {

constexpr std::string_view appSessionPrefix = "local_";

// A decoding failure and a well-formed non-object, such as "[1]" or "42", both read as none; only
// DecodingError is caught.
std::optional<nlohmann::json> claudeRecordObject(std::string_view bytes) {
  try {
    nlohmann::json value = UntypedJSON::parse(bytes);
    if (value.is_object()) return value;
  } catch (const DecodingError&) {
  }
  return std::nullopt;
}

const nlohmann::json* claudeMember(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> claudeText(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = claudeMember(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// A text that cleans to nothing reads as absent, so the records' cleaned fields are never empty
// strings.
std::optional<std::string> claudeCleanText(const nlohmann::json& object, std::string_view key) {
  const auto text = claudeText(object, key);
  if (!text) return std::nullopt;
  std::string cleaned = SessionText::cleanTitle(*text);
  if (cleaned.empty()) return std::nullopt;
  return cleaned;
}

// A pid outside the 64-bit range cannot name a process; converting it
// anyway would be undefined, so it reads as none.
std::optional<std::int64_t> claudePid(const nlohmann::json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto pid = value.get<std::uint64_t>();
    // For example 9223372036854775808, one past the int64 maximum, reads as none instead of
    // wrapping negative.
    if (pid > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(pid);
  }
  if (value.is_number_float()) {
    // Truncated toward zero first, so 4321.9 becomes 4321 and -0.5 becomes 0; the upper bound is
    // exclusive because the int64 maximum has no exact double, while -2^63 does.
    const double pid = std::trunc(value.get<double>());
    if (!std::isfinite(pid) || pid < -9223372036854775808.0 || pid >= 9223372036854775808.0) return std::nullopt;
    return static_cast<std::int64_t>(pid);
  }
  return std::nullopt;
}

}  // namespace

// Any hostSessionId string, even an empty one, counts, since only its presence is tested.
bool ClaudeLiveSession::isAppHosted() const {
  return entrypoint == "claude-desktop" || hostSessionID.has_value();
}

namespace ClaudeAppSessions {

// Tests the name only; parse checks the id inside separately, so a file whose name passes may
// still parse to none.
bool isSessionFile(std::string_view fileName) {
  return fileName.starts_with(appSessionPrefix) && fileName.ends_with(".json");
}

std::optional<ClaudeAppSession> parse(std::string_view bytes) {
  const auto object = claudeRecordObject(bytes);
  if (!object) return std::nullopt;
  auto id = claudeText(*object, "sessionId");
  if (!id || !id->starts_with(appSessionPrefix)) return std::nullopt;
  const std::string_view rest = std::string_view(*id).substr(appSessionPrefix.size());
  // The prefix stays in sessionID and only the rest is checked, so "local_" alone (rest empty) or
  // "local_" plus 65 characters reads as none.
  if (rest.empty() || rest.size() > 64 || !SessionText::isSafeID(rest)) return std::nullopt;
  // Only a boolean true archives; "isArchived": 1 or "true" as text leaves the session listed.
  if (const auto* archived = claudeMember(*object, "isArchived"); archived && archived->is_boolean() && archived->get<bool>()) {
    return std::nullopt;
  }
  ClaudeAppSession session;
  session.sessionID = std::move(*id);
  session.title = claudeCleanText(*object, "title");
  session.cliSessionID = claudeText(*object, "cliSessionId");
  session.cwd = claudeText(*object, "cwd");
  if (!session.cwd) session.cwd = claudeText(*object, "originCwd");
  session.lastActivity = SessionText::date(claudeMember(*object, "lastActivityAt"));
  session.lastFocused = SessionText::date(claudeMember(*object, "lastFocusedAt"));
  return session;
}

}  // namespace ClaudeAppSessions

namespace ClaudeLiveRegistry {

std::optional<ClaudeLiveSession> parse(std::string_view bytes) {
  const auto object = claudeRecordObject(bytes);
  if (!object) return std::nullopt;
  const nlohmann::json* pidValue = claudeMember(*object, "pid");
  // A missing pid, or one given as text such as "123", fails here before the session id is looked
  // at.
  const auto pid = pidValue ? claudePid(*pidValue) : std::nullopt;
  if (!pid) return std::nullopt;
  auto id = claudeText(*object, "sessionId");
  // Unlike app session ids, any non-empty text is taken, with no prefix, length or character
  // check.
  if (!id || id->empty()) return std::nullopt;
  ClaudeLiveSession session;
  session.pid = *pid;
  session.sessionID = std::move(*id);
  session.name = claudeCleanText(*object, "name");
  session.cwd = claudeText(*object, "cwd");
  // Exactly "derived" sets the flag; a missing or non-string nameSource compares unequal and
  // leaves it false.
  session.nameIsDerived = claudeText(*object, "nameSource") == "derived";
  session.entrypoint = claudeText(*object, "entrypoint");
  session.hostSessionID = claudeText(*object, "hostSessionId");
  session.status = claudeText(*object, "status");
  session.startedAt = SessionText::date(claudeMember(*object, "startedAt"));
  return session;
}

}  // namespace ClaudeLiveRegistry

}  // namespace Kestrel
