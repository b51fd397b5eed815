/*
 * Picks the recording folders to delete by their names alone: "screen" always, and a "win-" or
 * "display-" name when its id piece is missing or malformed or its process is not running; every
 * other name is kept. Names split on dashes with empty pieces dropped, so "win--42-x" still finds
 * 42 as its second piece.
 */
#include "KestrelCore/Doctor/StaleRecordings.hpp"

#include <charconv>
#include <optional>
#include <string_view>

namespace Kestrel::StaleRecordings {
namespace {

// The pieces between dashes, empty ones dropped.
std::vector<std::string_view> recordingNamePieces(std::string_view name) {
  std::vector<std::string_view> pieces;
  while (!name.empty()) {
    const std::size_t dash = name.find('-');
    const std::string_view piece = name.substr(0, dash);
    if (!piece.empty()) pieces.push_back(piece);
    if (dash == std::string_view::npos) break;
    name.remove_prefix(dash + 1);
  }
  return pieces;
}

// Decimal digits with one optional sign, within 32 bits.
std::optional<std::int32_t> recordingProcessID(std::string_view text) {
  const bool hasSign = text.starts_with('+') || text.starts_with('-');
  const std::string_view digits = hasSign ? text.substr(1) : text;
  // Rejects an empty id, a lone sign, spaces and a second sign such as "+-5".
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars takes a minus sign but not a plus.
  if (text.starts_with('+')) text = digits;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value past 32 bits, such as "4294967296", fails here with an out-of-range error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool isLeftOver(std::string_view name, const std::function<bool(std::int32_t)>& isRunning) {
  // Only the exact name matches; "screen-1" is kept.
  if (name == "screen") return true;
  if (!name.starts_with("win-") && !name.starts_with("display-")) return false;
  const std::vector<std::string_view> pieces = recordingNamePieces(name);
  // "win-123" has only two pieces and is stale without asking isRunning.
  if (pieces.size() < 3) return true;
  const std::optional<std::int32_t> pid = recordingProcessID(pieces[1]);
  if (!pid) return true;
  return !isRunning(*pid);
}

}  // namespace

std::vector<std::string> select(const std::vector<std::string>& names,
                                const std::function<bool(std::int32_t pid)>& isRunning) {
  std::vector<std::string> stale;
  for (const std::string& name : names) {
    if (isLeftOver(name, isRunning)) stale.push_back(name);
  }
  return stale;
}

}  // namespace Kestrel::StaleRecordings
