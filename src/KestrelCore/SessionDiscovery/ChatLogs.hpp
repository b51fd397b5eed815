#pragma once
// Gemini CLI's and Qwen Code's chat logs: a whole log read into its chat's
// record, its entries read one at a time into the record and its title
// candidates, the project hash those logs carry and where the two agents
// keep a folder's logs.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "KestrelCore/SessionDiscovery/ChatRecord.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel::ChatLogs {

// What a chat's title may come from, kept by the caller across one log's
// entries; the caller picks the custom title, else the summary, else the
// first message clipped.
struct TitleCandidates {
  std::optional<std::string> summary;
  std::optional<std::string> customTitle;
  std::optional<std::string> firstMessage;

  bool operator==(const TitleCandidates&) const = default;
};

// Fills the record's id, project hash, folder and start time where they are
// still absent (the first entry that carries one wins) and updates the
// candidates: a later non-empty summary replaces an earlier one ("$set"
// after the plain one), and the first user message that is not of another
// subtype than "mid_turn_user_message" becomes the first message.
void record(const nlohmann::json& entry, ChatRecord& chat, TitleCandidates& candidates);

// A message's content or parts as text: a string itself; an array of
// objects (every element one) their "text" strings joined by spaces; an
// object its "text"; anything else the empty text.
std::string contentText(const nlohmann::json* value);

// The entry's "content" as text, else its message's parts directly followed
// by its message's content; then cleaned as a title.
std::string messageText(const nlohmann::json& entry);

// A log is one JSON document (an object, perhaps with a "messages" array of
// objects, "lastUpdated" standing in for `modified`) or JSON lines (a line's
// "timestamp" standing in for a missing start). None when no entry gave an
// id, a project hash, a folder or a first prompt. The title is the custom
// title, else the summary, else the first prompt clipped.
std::optional<ChatRecord> parse(std::string_view text, AgentClient client, std::optional<Date> modified);

// Gemini's projects file: its "projects" object when every value is a
// text, else nothing.
TextMap geminiProjects(std::string_view bytes);

// Qwen Code keeps a folder's logs under the name Claude Code gives it.
std::string qwenProjectDirName(std::string_view folder);

// SHA-256 of the path's bytes as given, in lower-case hexadecimal.
std::string projectHash(std::string_view path);

}  // namespace Kestrel::ChatLogs
