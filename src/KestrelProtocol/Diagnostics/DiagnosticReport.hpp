#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A phone-side helper's failure report. Decoding is lenient and applies no
// limits, so that a report from any helper version reads; whatever it holds
// is narrowed by sanitized() before it goes anywhere.
struct DiagnosticReport {
  enum class Kind { connectFailed, helperError, uncleanExit, other };

  // What sanitized() keeps of a stage, a route and a platform; any other
  // well-formed word becomes "other".
  static constexpr std::array<std::string_view, 16> stages = {
      "bonjour", "tcp",     "handshake", "pairing", "approval", "relay", "capture", "clip",
      "send",    "voice",   "overlay",   "boot",    "live",     "outbox", "unknown", "other"};
  static constexpr std::array<std::string_view, 7> routes = {"lan", "relay", "simulator", "usb",
                                                             "wifi", "adb", "emulator"};
  static constexpr std::array<std::string_view, 6> platforms = {"ios",     "android", "react-native",
                                                                "flutter", "other",   "unknown"};
  static constexpr std::size_t maxBreadcrumbs = 20;
  static constexpr std::size_t maxBreadcrumbLength = 120;
  static constexpr std::int64_t maxCount = 100000;

  Kind kind = Kind::other;
  std::optional<std::string> stage;
  std::optional<std::string> domain;
  std::optional<std::string> code;  // a number sent as JSON reads as its decimal text
  std::optional<std::string> message;
  std::int64_t count = 1;
  std::optional<Date> first;
  std::optional<Date> last;
  std::string sdkVersion = "unknown";
  std::string platform = "unknown";
  std::optional<std::string> route;
  // "category: message" lines, oldest first.
  std::optional<std::vector<std::string>> breadcrumbs;

  // A copy with only known words, safe shapes and scrubbed text: stage,
  // route and platform narrowed to their lists, domain, code and version to
  // their shapes, the message and the newest breadcrumbs scrubbed (with
  // `privateStrings` hidden) and cut, the count clamped to 1...maxCount, and
  // first and last in order.
  DiagnosticReport sanitized(const std::vector<std::string>& privateStrings) const;

  KESTREL_RECORD(DiagnosticReport)
};

template <>
struct EnumText<DiagnosticReport::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 4> raw = {"connectFailed", "helperError", "uncleanExit", "other"};
  static constexpr DiagnosticReport::Kind fallback = DiagnosticReport::Kind::other;
};

}  // namespace Kestrel
