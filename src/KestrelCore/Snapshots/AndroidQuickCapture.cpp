// The adb commands of a capture, the readers of their small outputs, and the
// capture assembled from all of them.

#include <charconv>
#include <cmath>
#include <system_error>

#include "KestrelCore/Snapshots/AdbText.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(AndroidSnapshot::QuickCapture, KESTREL_FIELD(snapshot), KESTREL_FIELD(screen),
                      KESTREL_FIELD(console), KESTREL_FIELD(scale))

namespace AndroidSnapshot {
namespace {

bool isASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// True for two or more dot-separated parts, each starting with an ASCII letter and holding only
// letters, digits and "_". "com.example_1.app" passes; "app", "com..app", "com.1app" and
// ".com.app" fail. This keeps pidof from building a command for any other name.
bool isPackageName(std::string_view name) {
  std::size_t parts = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::string_view part = name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty() || !isASCIILetter(part.front())) return false;
    for (char c : part) {
      if (!isASCIILetter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    ++parts;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts >= 2;
}

// The whole text as a decimal integer, with an optional sign.
std::optional<std::int64_t> wholeInteger(std::string_view text) {
  // from_chars takes a leading "-" but not "+", so a "+" is removed by hand and "+-5" is refused.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The whole text as a finite floating-point number: an optional sign, then
// decimal digits with an optional fraction and exponent, or "0x" and
// hexadecimal ones. Infinity and NaN do not count.
std::optional<double> finiteNumber(std::string_view text) {
  // The sign and "0x" are removed by hand because from_chars takes neither "+" nor the hex prefix.
  // Example: "-0x1p4" gives -16.
  bool negative = false;
  if (text.starts_with('+') || text.starts_with('-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::chars_format format = std::chars_format::general;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    format = std::chars_format::hex;
    text.remove_prefix(2);
  }
  // This refuses a doubled sign, as in "--1" or "0x-1", which would otherwise pass through
  // from_chars.
  if (text.empty() || text.starts_with('+') || text.starts_with('-')) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, format);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

namespace Commands {

std::optional<std::vector<std::string>> pidof(std::string_view package) {
  if (!isPackageName(package)) return std::nullopt;
  return std::vector<std::string>{"shell", "pidof", std::string(package)};
}

std::vector<std::string> logcat(std::int64_t pid, Date since, std::string_view timeZone) {
  // The device shell reads the command as one argument. The timestamp is quoted because it holds a
  // space, as in "01-05 09:03:07.250" in the given zone.
  return {"shell", "logcat -v threadtime -d --pid=" + std::to_string(pid) + " -T '" +
                       logcatTimestamp(since, timeZone) + "'"};
}

}  // namespace Commands

std::optional<std::int64_t> parsePidof(std::string_view output) {
  std::size_t at = 0;
  while (at < output.size()) {
    // Tokens are split on spaces, tabs and line ends, and the first one that is a whole integer
    // wins: "1234 5678" gives 1234.
    const std::size_t start = output.find_first_not_of(" \t\r\n", at);
    if (start == std::string_view::npos) break;
    std::size_t end = output.find_first_of(" \t\r\n", start);
    if (end == std::string_view::npos) end = output.size();
    if (const std::optional<std::int64_t> pid = wholeInteger(output.substr(start, end - start))) return pid;
    at = end;
  }
  return std::nullopt;
}

// Keys are matched case-insensitively, so an override line wins over a physical one in either
// order. The last line of each kind wins, and with no positive value the density is 160.
double parseDensity(std::string_view output) {
  std::optional<double> override;
  std::optional<double> physical;
  for (std::string_view line : AdbText::lines(output)) {
    const auto pieces = AdbText::splitOnce(line, ':');
    if (!pieces) continue;
    const std::optional<double> value = finiteNumber(AdbText::trimmedBlanks(pieces->second));
    if (!value || !(*value > 0)) continue;
    const std::string key = AdbText::asciiLowercased(pieces->first);
    if (key.find("override") != std::string::npos) {
      override = value;
    } else if (key.find("physical") != std::string::npos) {
      physical = value;
    }
  }
  return override.value_or(physical.value_or(160));
}

// Pixels per point, with 160 as the baseline: density 420 gives 2.625. A density that is not
// finite or not positive gives 1.
double scale(double density) { return std::isfinite(density) && density > 0 ? density / 160 : 1; }

QuickCapture quickCapture(std::string_view uiDump, std::string_view wmDensity, std::string_view activityTop,
                          std::string_view logcat, const std::optional<std::string>& package,
                          std::optional<std::int64_t> pid, Date captureAt, std::string_view timeZone) {
  const double density = parseDensity(wmDensity);
  QuickCapture capture;
  capture.snapshot = snapshot(uiDump, density, 0);
  // The screen is filled only when the top activity can be read.
  if (const std::optional<TopActivity> top = parseActivityTop(activityTop, package)) capture.screen = top->screenInfo();
  capture.console = parseLogcat(logcat, captureAt, timeZone, pid, QuickCapture::consoleLimit);
  capture.scale = scale(density);
  return capture;
}

}  // namespace AndroidSnapshot
}  // namespace Kestrel
