#pragma once
// Deep links into the two agent applications whose conversations can be
// addressed directly (the Claude desktop app and the Codex app), and the
// tests that decide whether an identifier may go into such a link.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::ConversationLinks {

inline constexpr std::string_view claudeBundleID = "com.anthropic.claudefordesktop";
inline constexpr std::string_view codexBundleID = "com.openai.codex";
// User-perceived characters of a prompt put into a new-conversation link.
inline constexpr std::size_t maxClaudePrompt = 14000;

// "local_" and 1 to 64 ASCII letters, digits or "-".
bool isClaudeAppSessionID(std::string_view id) noexcept;
// The 36-character form: hex groups of 8, 4, 4, 4 and 12, either case.
bool isUUID(std::string_view text) noexcept;

// "claude://code/continue?session=" and the identifier, for identifiers
// that pass isClaudeAppSessionID (which leaves nothing to escape).
std::optional<std::string> claudeContinue(std::string_view sessionID);
// "codex://threads/" and the UUID in lower case.
std::optional<std::string> codexThread(std::string_view id);
// "claude://code/new" with "folder=" (an absolute path without control or
// format characters) and "q=" (a non-empty prompt cut to maxClaudePrompt
// characters, not trimmed) as query items, each percent-encoded with only
// A-Z a-z 0-9 - . _ ~ left as they are.
std::string claudeNew(std::optional<std::string_view> folder, std::optional<std::string_view> prompt);

}  // namespace Kestrel::ConversationLinks
