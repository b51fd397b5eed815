// The outputs of the adb commands of a quick capture, in one input separated
// by 0x01 bytes: the layout dump, "wm density", "dumpsys activity top", the
// log and the output of pidof. The density is always a usable number, the
// pid read back goes into a log command as digits alone, and the capture can
// be written.

#include <array>
#include <cmath>
#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

KESTREL_FUZZ_TARGET(AndroidQuickCapture) {
  using namespace Kestrel;
  std::array<std::string_view, 5> parts{};
  std::size_t start = 0;
  for (std::size_t i = 0; i < parts.size() && start <= data.size(); ++i) {
    const std::size_t end = i + 1 == parts.size() ? data.size() : std::min(data.find('\x01', start), data.size());
    parts[i] = data.substr(start, end - start);
    start = end + 1;
  }
  const auto& [dump, density, listing, log, pidof] = parts;

  const double read = AndroidSnapshot::parseDensity(density);
  if (!std::isfinite(read) || !(read > 0)) Fuzz::fail("a density that is not a finite positive number");
  const std::optional<std::int64_t> pid = AndroidSnapshot::parsePidof(pidof);
  const Date capture = Date::parseISO8601("2024-07-14T12:00:00+02:00").value();
  if (pid) {
    const std::vector<std::string> command = AndroidSnapshot::Commands::logcat(*pid, capture, "Europe/Berlin");
    if (command.size() != 2 || command[1].find_first_of("\"`$;|&\n") != std::string::npos) {
      Fuzz::fail("the log command holds more than a number and a time");
    }
  }
  const AndroidSnapshot::QuickCapture result =
      AndroidSnapshot::quickCapture(dump, density, listing, log, "com.example", pid, capture, "Europe/Berlin");
  if (!std::isfinite(result.scale) || !(result.scale > 0)) Fuzz::fail("a scale that is not a finite positive number");
  if (result.console.size() > AndroidSnapshot::QuickCapture::consoleLimit) Fuzz::fail("too many console lines");
  try {
    (void)KestrelJSON::encoder(false).encode(result);
  } catch (const EncodingError&) {
    Fuzz::fail("the capture cannot be written");
  }
}
