/*
 * Decides whether a Mac window of a given kind shows a given device, and whether the host must
 * search the window's picture for the device's screen. `accepts` uses a different test for each
 * window kind. A Simulator window is matched by comparing the device-name keys of its title and
 * the device. An emulator window is matched by the console port after the title's last colon,
 * checked against the adb serial. A scrcpy window is matched by the adb model key against the
 * title's key. `runtimeName` and `emulatorPort` are also used on their own, and `emulatorPort`
 * relies on `leadingNumbers` to stop at the first character that is not a number.
 */
#include "KestrelCore/Capture/EmbeddedDeviceRules.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "KestrelCore/Capture/ClipSourceNames.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::EmbeddedDeviceRules {
namespace {

// The console port range is inclusive at both ends; `emulatorPort` returns none for anything
// outside it.
constexpr int firstEmulatorPort = 5554;
constexpr int lastEmulatorPort = 5700;

// The leading user-perceived characters that are numbers.
std::string_view leadingNumbers(std::string_view text) {
  // `end` is a byte offset into `text` that grows one whole cluster at a time, so the cut never
  // splits a character; for example, "5556 (Pixel)" yields "5556".
  std::size_t end = 0;
  for (const std::string_view cluster : UnicodeText::graphemeClusters(text)) {
    std::size_t index = 0;
    // Only a cluster's first code point is tested, so a digit carrying a combining mark is kept
    // whole as one numeric cluster.
    if (!UnicodeText::isNumeric(UnicodeText::nextCodePoint(cluster, index))) break;
    end += cluster.size();
  }
  return text.substr(0, end);
}

}  // namespace

std::string runtimeName(std::string_view runtimeID) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Using `<=` lets the loop visit the piece after the last dash, and `find` returning npos is
  // clamped to the end; the `dash > start` test drops the empty pieces that doubled, leading or
  // trailing dashes would make.
  while (start <= runtimeID.size()) {
    const std::size_t dash = std::min(runtimeID.find('-', start), runtimeID.size());
    if (dash > start) pieces.push_back(runtimeID.substr(start, dash - start));
    start = dash + 1;
  }
  // An id with no text between its dashes, such as "--", comes back unchanged.
  if (pieces.empty()) return std::string(runtimeID);
  std::string name(pieces.front());
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    // The first joint becomes a space and the later ones become dots: "iOS-17-2" splits into iOS,
    // 17 and 2, which gives "iOS 17.2".
    name += i == 1 ? ' ' : '.';
    name.append(pieces[i]);
  }
  return name;
}

std::optional<int> emulatorPort(std::string_view title) {
  // Only the text after the last colon is read, so a title such as "Pixel: Emulator:5556" yields
  // "5556".
  const std::size_t colon = title.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  // A number in another script is a number, but not a port.
  const std::string_view digits = leadingNumbers(title.substr(colon + 1));
  if (digits.empty()) return std::nullopt;
  int port = 0;
  // `from_chars` reads ASCII digits only, and it fails on a value too large for an int.
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // If the parse stops before the end, numerals from another script followed the ASCII digits, so
  // the title gives no port.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  if (port < firstEmulatorPort || port > lastEmulatorPort) return std::nullopt;
  return port;
}

bool accepts(PhoneWindowName::Kind kind, std::string_view title, std::string_view deviceName, bool isAndroid,
             const std::optional<std::string>& adbSerial, const std::optional<std::string>& adbModel) {
  using Kind = PhoneWindowName::Kind;
  switch (kind) {
    case Kind::simulator: {
      if (isAndroid) return false;
      // The emptiness check keeps a title and a device whose names both reduce to an empty key
      // from matching.
      const std::string titleKey = ClipSourceNames::key(ClipSourceNames::deviceName(title));
      return !titleKey.empty() && titleKey == ClipSourceNames::key(ClipSourceNames::deviceName(deviceName));
    }
    case Kind::mirroring: return false;
    case Kind::androidEmulator: {
      if (!isAndroid || !adbSerial) return false;
      const auto port = emulatorPort(title);
      // The serial must equal the port's adb name exactly: port 5556 requires the serial
      // "emulator-5556".
      return port && *adbSerial == "emulator-" + std::to_string(*port);
    }
    case Kind::scrcpy: {
      if (!isAndroid || !adbModel || adbModel->empty()) return false;
      const std::string modelKey = adbKey(*adbModel);
      // An empty model key is refused so that a title that also reduces to an empty key cannot
      // match it.
      return !modelKey.empty() && modelKey == adbKey(title);
    }
    // A window of another kind is accepted for any device.
    case Kind::other: return true;
  }
  return false;
}

bool searches(PhoneWindowName::Kind kind, bool helperByTitle, bool windowFitsScreen) {
  using Kind = PhoneWindowName::Kind;
  switch (kind) {
    case Kind::mirroring: return false;
    case Kind::other: return true;
    case Kind::simulator:
    case Kind::androidEmulator:
    // These kinds search the picture only when the window was tied to the device by its title and
    // its frame does not fit the screen.
    case Kind::scrcpy: return helperByTitle && !windowFitsScreen;
  }
  return false;
}

}  // namespace Kestrel::EmbeddedDeviceRules
