/*
 * Builds deep-link strings for two agent applications and holds the checks that decide whether an
 * identifier may go into them. claudeContinue and codexThread run their check first and return
 * nullopt when it fails. claudeNew always returns at least the base link: a folder that fails its
 * checks is simply left out, and the prompt is added on its own terms.
 */
#include "KestrelCore/Agents/ConversationLinks.hpp"

#include "KestrelProtocol/Support/URLComponents.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ConversationLinks {
namespace {

// ASCII only, so any byte of a multi-byte UTF-8 character fails.
bool isASCIIAlphanumeric(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A folder with a line break or a direction mark in it would open somewhere
// other than the one shown.
bool holdsControlOrFormat(std::string_view text) {
  // nextCodePoint advances `at`, which is what moves this loop forward and ends it.
  for (std::size_t at = 0; at < text.size();) {
    const auto category = UnicodeText::generalCategory(UnicodeText::nextCodePoint(text, at));
    if (category == UnicodeText::GeneralCategory::Cc || category == UnicodeText::GeneralCategory::Cf) return true;
  }
  return false;
}

}  // namespace

bool isClaudeAppSessionID(std::string_view id) noexcept {
  constexpr std::string_view prefix = "local_";
  if (!id.starts_with(prefix)) return false;
  const std::string_view rest = id.substr(prefix.size());
  // Rejects "local_" on its own and anything longer than 64 characters after the prefix.
  if (rest.empty() || rest.size() > 64) return false;
  for (const char c : rest) {
    if (!isASCIIAlphanumeric(c) && c != '-') return false;
  }
  return true;
}

bool isUUID(std::string_view text) noexcept {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Hyphens at 8, 13, 18 and 23 give the groups 8-4-4-4-12. Every other place must hold a hex
    // digit.
    const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphenPlace ? text[i] != '-' : !isHexDigit(text[i])) return false;
  }
  return true;
}

std::optional<std::string> claudeContinue(std::string_view sessionID) {
  if (!isClaudeAppSessionID(sessionID)) return std::nullopt;
  return "claude://code/continue?session=" + std::string(sessionID);
}

std::optional<std::string> codexThread(std::string_view id) {
  if (!isUUID(id)) return std::nullopt;
  std::string link = "codex://threads/";
  // Lowercasing ASCII covers every letter here, because isUUID admitted only hex digits and
  // hyphens.
  for (const char c : id) link += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return link;
}

std::string claudeNew(std::optional<std::string_view> folder, std::optional<std::string_view> prompt) {
  std::string link = "claude://code/new";
  // Turns into '&' once a folder is added, so "q=" joins with the right separator whether or not
  // the folder was kept.
  char separator = '?';
  if (folder) {
    // Scrubbed first, so the slash and control checks see exactly the text that gets encoded.
    const std::string valid = UnicodeText::scrubbedUTF8(*folder);
    if (valid.starts_with('/') && !holdsControlOrFormat(valid)) {
      link += separator;
      link += "folder=";
      link += URLComponents::encodedUnreserved(valid);
      separator = '&';
    }
  }
  // An empty prompt adds nothing. A folder that was dropped does not stop the prompt from being
  // added.
  if (prompt && !prompt->empty()) {
    const std::string valid = UnicodeText::scrubbedUTF8(*prompt);
    link += separator;
    link += "q=";
    // Cut by graphemes before encoding, so a user-perceived character is never split.
    link += URLComponents::encodedUnreserved(UnicodeText::graphemePrefix(valid, maxClaudePrompt));
  }
  return link;
}

}  // namespace Kestrel::ConversationLinks
