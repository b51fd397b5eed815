/*
 * Turns the connection layer's free-text close reason into a fixed reason word, an optional code
 * and kind word, and an unexpected flag. `classify` trims the reason and matches known prefixes
 * against a lower-cased copy. For network and phone closes, it reads what follows from the
 * original text. For the Mac's own closes, it searches the lower-cased rest for known phrases.
 * `osError` splits "kind code" text, `domainName` maps kind words to domain names, and
 * `failedStage` picks a stage from the progress flags.
 */
#include "KestrelCore/Analytics/ConnectionOutcome.hpp"

#include <array>
#include <vector>

#include "KestrelCore/Analytics/DecimalText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ConnectionOutcome {

namespace {

// Splits at single spaces and drops the empty pieces that repeated, leading or trailing spaces
// leave: "  1001  going" gives "1001" and "going". The loop ends through the break once no space
// is left.
std::vector<std::string_view> spaceSeparatedPieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t space = text.find(' ', start);
    const std::size_t end = space == std::string_view::npos ? text.size() : space;
    if (end > start) pieces.push_back(text.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return pieces;
}

// `text` after its first `count` code points: the prefix was matched in the
// lower-cased text, whose lengths in bytes can differ from the original's.
std::string_view afterCodePoints(std::string_view text, std::size_t count) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < count && index < text.size(); ++i) UnicodeText::nextCodePoint(text, index);
  return text.substr(index);
}

// The first phrase found wins, in array order. `rest` is already lower-cased, so "Rate Limit"
// matches too.
Closed closedByThisMac(std::string_view rest) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> reasons = {{
      {"rate limit", "rate_limit"},
      {"sealed link", "sealed_rejected"},
      {"not allowed", "denied"},
      {"forgotten", "forgotten"},
      {"restarted", "listener_restart"},
  }};
  for (const auto& [phrase, reason] : reasons) {
    if (rest.find(phrase) != std::string_view::npos) {
      // Only rate_limit and sealed_rejected count as unexpected; the other reasons the Mac chose
      // are ordinary.
      return Closed{std::string(reason), std::nullopt, std::nullopt, reason == "rate_limit" || reason == "sealed_rejected"};
    }
  }
  return Closed{"mac_closed", std::nullopt, std::nullopt, false};
}

}  // namespace

Closed classify(std::optional<std::string_view> closeReason) {
  const auto trimmed = closeReason ? UnicodeText::trimmedWhiteSpace(*closeReason) : std::string_view();
  if (trimmed.empty()) return Closed{"closed", std::nullopt, std::nullopt, false};
  const auto lower = UnicodeText::lowercased(trimmed);
  const auto rest = [&](std::string_view prefix) {
    // The prefixes are ASCII, so their byte size equals their code point count, and the same count
    // of code points is skipped in the original text.
    return UnicodeText::trimmedBlanks(afterCodePoints(trimmed, prefix.size()));
  };
  for (const std::string_view prefix : {std::string_view("network failed:"), std::string_view("receive error:")}) {
    if (lower.starts_with(prefix)) {
      // When `osError` does not recognise the rest, code and kind stay empty, but the close is
      // still network_failed and unexpected.
      auto [kind, code] = osError(rest(prefix));
      return Closed{"network_failed", std::move(code), std::move(kind), true};
    }
  }
  if (constexpr std::string_view prefix = "phone closed:"; lower.starts_with(prefix)) {
    const auto pieces = spaceSeparatedPieces(rest(prefix));
    // The first piece must be a whole number, sign allowed. `to_string` rewrites it, so "+1000"
    // becomes "1000" and is expected.
    const auto number = pieces.empty() ? std::nullopt : DecimalText::integer(pieces.front(), true);
    if (!number) return Closed{"phone_closed", std::nullopt, std::nullopt, true};
    auto code = std::to_string(*number);
    // These are the WebSocket codes for normal closure and going away; any other code marks the
    // close unexpected.
    const bool expected = code == "1000" || code == "1001";
    return Closed{"phone_closed", std::move(code), "websocket", !expected};
  }
  if (constexpr std::string_view prefix = "closed by this mac:"; lower.starts_with(prefix)) {
    return closedByThisMac(std::string_view(lower).substr(prefix.size()));
  }
  return Closed{"closed", std::nullopt, std::nullopt, false};
}

std::pair<std::optional<std::string>, std::optional<std::string>> osError(std::string_view text) {
  const auto pieces = spaceSeparatedPieces(text);
  if (pieces.size() < 2) return {};
  const auto kind = pieces[0];
  // The code is returned as written, so "+61" stays "+61", unlike the rewritten phone code.
  if ((kind == "posix" || kind == "dns" || kind == "tls") && DecimalText::integer(pieces[1], true)) {
    return {std::string(kind), std::string(pieces[1])};
  }
  return {};
}

std::optional<std::string_view> domainName(std::optional<std::string_view> kind) {
  if (!kind) return std::nullopt;
  if (*kind == "posix") return "NWError.posix";
  if (*kind == "dns") return "NWError.dns";
  if (*kind == "tls") return "NWError.tls";
  if (*kind == "websocket") return "WebSocket";
  return std::nullopt;
}

std::optional<std::string_view> failedStage(const Progress& progress) {
  // Example: ready and hello said but not approved gives "approval" if approval was asked for,
  // else "pairing". Ready without hello gives "handshake", and not ready gives "tcp".
  if (progress.reachedReady && progress.saidHello && !progress.approved) {
    return progress.askedForApproval ? "approval" : "pairing";
  }
  if (progress.approved) return std::nullopt;
  if (progress.reachedReady) return "handshake";
  return "tcp";
}

}  // namespace Kestrel::ConnectionOutcome
