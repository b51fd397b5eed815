/*
 * Parses dotted version text into numbers and compares a reported version's major and minor
 * against a fixed per-kind minimum. An unknown kind or unparseable text counts as not outdated.
 */
#include "KestrelCore/Analytics/HelperVersions.hpp"

#include <utility>

#include "KestrelCore/Analytics/DecimalText.hpp"

namespace Kestrel::HelperVersions {

namespace {

// Splits at any separator byte and drops empty pieces: "1..2" gives "1" and "2". `i == size`
// flushes the last piece.
std::vector<std::string_view> versionPieces(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
      if (i > start) pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

}  // namespace

const Minimums& minimum() {
  static const Minimums minimums = {{"ios", "0.1"}, {"android", "0.1"}, {"react-native", "0.1"}, {"flutter", "0.1"}};
  return minimums;
}

std::optional<std::vector<std::int64_t>> parse(std::string_view version) {
  const auto release = versionPieces(version, "+-");
  // Only the text before the first "+" or "-" is read, so "1.2-rc+5" reads as "1.2". Text that is
  // all separators falls back to the whole string, whose pieces then fail the digit check.
  const auto numbers = versionPieces(release.empty() ? version : release.front(), ".");
  if (numbers.empty()) return std::nullopt;
  std::vector<std::int64_t> out;
  out.reserve(numbers.size());
  for (const auto piece : numbers) {
    const auto number = DecimalText::integer(piece, false);
    if (!number) return std::nullopt;
    out.push_back(*number);
  }
  return out;
}

bool isOutdated(std::string_view kind, std::string_view version, const Minimums& minimums) {
  const auto found = minimums.find(kind);
  if (found == minimums.end()) return false;
  const auto least = parse(found->second);
  const auto reported = parse(version);
  if (!least || !reported || least->size() < 2) return false;
  // A version with only a major compares as minor 0, so "0" is below "0.1". Patch numbers are
  // ignored, so "0.1.9" equals the minimum and is not outdated.
  const std::pair reportedPair((*reported)[0], reported->size() > 1 ? (*reported)[1] : 0);
  return reportedPair < std::pair((*least)[0], (*least)[1]);
}

}  // namespace Kestrel::HelperVersions
