#pragma once
// Takes secrets and personal data out of everything a ticket carries before
// it is stored or shown to an agent: tokens and keys, key-value secrets, card
// numbers, e-mail addresses and phone numbers in free text, passwords and
// sensitive query values in URLs, sensitive headers, secure text fields and
// sensitive map keys.
//
// Every text goes through a cheap byte scan first (mightContainSecret); only
// texts it lets through pay for the regular expressions of scrub(). The scan
// lets through every text that scrub() would change, so skipping scrub()
// never lets a secret through.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "KestrelProtocol/Model/LiveCommand.hpp"
#include "KestrelProtocol/Model/NetworkRequest.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Model/UINode.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

namespace RedactorLists {

// The fixed beginnings of token patterns 2 to 10, byte for byte.
inline constexpr std::array<std::string_view, 19> tokenPrefixes = {
    "eyJ",                                                 // JSON Web Token header
    "sk-",         "pk-",  "rk-",                          // keys, hyphenated form
    "sk_",         "pk_",  "rk_",  "whsec_",               // keys and webhook secrets
    "ghp_",        "gho_", "ghu_", "ghs_", "ghr_",         // GitHub
    "github_pat_",                                         // GitHub fine-grained
    "AKIA",        "ASIA",                                 // AWS
    "xox",                                                 // Slack
    "AIza",                                                // Google
    "glpat-",                                              // GitLab
};

// Compared without regard to ASCII case.
inline constexpr std::array<std::string_view, 2> prefilterWords = {"bearer", "basic"};

constexpr std::array<bool, 256> makePrefilterTable() {
  std::array<bool, 256> table{};
  for (std::string_view prefix : tokenPrefixes) table[static_cast<unsigned char>(prefix.front())] = true;
  for (std::string_view word : prefilterWords) {
    const auto first = static_cast<unsigned char>(word.front());
    table[first | 0x20] = true;
    table[first & ~0x20] = true;
  }
  return table;
}

}  // namespace RedactorLists

class Redactor {
 public:
  struct Options {
    bool emails = true;
    bool phoneNumbers = true;
    bool tokens = true;
    bool cardNumbers = true;

    bool operator==(const Options&) const = default;
  };

  static constexpr std::string_view mask = "\u2039redacted\u203A";  // ‹redacted›
  static constexpr std::string_view secureMask = "\u2022\u2022\u2022\u2022";  // ••••
  // What URLs show for passwords and sensitive query values.
  static constexpr std::string_view urlMask = "redacted";

  static constexpr std::array<std::string_view, 16> sensitiveHeaders = {
      "authorization",  "proxy-authorization", "cookie",          "set-cookie",
      "x-api-key",      "api-key",             "apikey",          "x-auth-token",
      "x-access-token", "x-refresh-token",     "x-csrf-token",    "x-xsrf-token",
      "x-amz-security-token", "x-goog-api-key", "x-session-token", "x-firebase-appcheck",
  };
  static constexpr std::array<std::string_view, 10> sensitiveQueryNames = {
      "key", "code", "sig", "pin", "otp", "pwd", "client_secret", "code_verifier", "jwt", "id_token",
  };
  static constexpr std::array<std::string_view, 12> sensitiveKeywords = {
      "token",     "secret",  "password", "passwd",     "auth",       "session",
      "signature", "apikey",  "api_key",  "access_key", "credential", "cookie",
  };

  // ICU syntax, applied in this order.
  static constexpr std::array<std::string_view, 10> tokenPatterns = {
      R"((?i)\b(?:bearer|basic)\s+[A-Za-z0-9._~+/=-]{8,})",
      R"(\beyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{4,})",
      R"(\b(?:sk|pk|rk)-(?:(?:live|test|proj|ant)-)?[A-Za-z0-9_-]{16,})",
      R"(\b(?:sk|pk|rk|whsec)_(?:(?:live|test)_)?[A-Za-z0-9]{10,})",
      R"(\bgh[pousr]_[A-Za-z0-9]{20,})",
      R"(\bgithub_pat_[A-Za-z0-9_]{20,})",
      R"(\b(?:AKIA|ASIA)[A-Z0-9]{16}\b)",
      R"(\bxox[bpars]-[A-Za-z0-9-]{10,})",
      R"(\bAIza[A-Za-z0-9_-]{35}\b)",
      R"(\bglpat-[A-Za-z0-9_-]{20,})",
  };
  // JSON written inside a string escapes its quotes with backslashes, one
  // or more as deep as it is nested. On either side of the separator such a
  // quote counts as the quote, with up to 4095 backslashes (JSON written
  // twelve strings deep): ICU keeps a frame for each character of an
  // unbounded run it may backtrack over, and gives up on a long one. Where
  // the value ends is judged after the match (valueEnd), as the pattern
  // could judge a run of backslashes only by such a loop over pairs.
  static constexpr std::string_view keyValuePattern =
      R"((?i)\b([A-Za-z0-9_-]*(?:api[_-]?key|secret|token|password|passwd|session[_-]?id|session|signature|)"
      R"(private[_-]?key|access[_-]?key|credential))((?:\\{0,4095}['"])?\s*[:=]\s*(?:\\{0,4095}['"])?))"
      R"([^\s"'&,;}]+)";
  // Where the value of a key-value match (from `start` to the match's `end`)
  // ends: its trailing backslashes are its own unless an odd run of them
  // stands before a quote, which is that quote's escaping and stays outside
  // the mask (an even run is escaped backslashes). `start` when nothing is
  // left: an escaped empty value, with nothing to mask.
  static std::size_t valueEnd(std::u16string_view text, std::size_t start, std::size_t end);
  static constexpr std::string_view keyValueTemplate = "$1$2\u2039redacted\u203A";
  static constexpr std::string_view emailPattern = R"([A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,})";
  static constexpr std::string_view phonePattern =
      R"((?<![\w.])\+?\d{1,2}[\s.-]?\(?\d{3}\)?[\s.-]?\d{3}[\s.-]?\d{4}(?![\w.]))";
  static constexpr std::string_view cardPattern = R"((?<![\w.])\d(?:[ -]?\d){12,18}(?![\w.]))";

  static constexpr const auto& tokenPrefixes = RedactorLists::tokenPrefixes;
  static constexpr const auto& prefilterWords = RedactorLists::prefilterWords;
  // One entry per byte value: the first bytes of the token prefixes and the
  // first letters of the prefilter words in both cases.
  static constexpr std::array<bool, 256> prefilterTable = RedactorLists::makePrefilterTable();

  // How many names the name cache holds before the next new one empties it.
  static constexpr std::size_t nameCacheLimit = 4096;

  Options options;

  Redactor() = default;
  explicit Redactor(Options options) : options(options) {}

  // Empty texts come back unchanged; others through scrub() when
  // mightContainSecret() lets them through.
  std::string redact(std::string_view text) const;
  std::string redactURL(std::string_view text) const;
  TextMap redactHeaders(TextMap headers) const;

  UINode redact(UINode node) const;
  UISnapshot redact(UISnapshot snapshot) const;
  NetworkRequest redact(NetworkRequest request) const;
  LiveResult redact(LiveResult result) const;
  Ticket redact(Ticket ticket) const;

  static bool mightContainSecret(std::string_view text) noexcept;
  static std::string scrub(std::string_view text, const Options& options);
  // Card-number check on the numeric values of the text's characters.
  static bool luhn(std::string_view text);
  static bool isSensitiveHeader(std::string_view name);
  static bool isSensitiveQueryName(std::string_view name);

  // The names the cache holds right now, for tests and diagnostics.
  static std::size_t nameCacheCount();

  bool operator==(const Redactor&) const = default;

 private:
  void redactInPlace(std::string& text) const;
  void redactInPlace(std::optional<std::string>& text) const;
  void redactNodeInPlace(UINode& node) const;
  void redactRequestInPlace(NetworkRequest& request) const;
  void redactHeadersInPlace(TextMap& headers) const;
};

}  // namespace Kestrel
