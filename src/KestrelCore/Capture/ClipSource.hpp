#pragma once
// One place a clip can come from: a connected device, a Mac window that
// shows a phone, or a Mac display. The id says which, by its prefix.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

struct ClipSource {
  enum class Kind { phone, simulator, androidEmulator, mirrored, display };
  // Displays carry `ios`; the platform means nothing for them.
  enum class Platform { ios, android };

  static constexpr std::string_view devicePrefix = "device:";
  static constexpr std::string_view windowPrefix = "window:";
  static constexpr std::string_view displayPrefix = "display:";

  std::string id;
  std::string name;
  Kind kind = Kind::phone;
  Platform platform = Platform::ios;
  // 1 for the first source with a given label, 2, 3, ... for later ones.
  int ordinal = 1;

  static std::string deviceID(std::string_view connectionID);
  static std::string windowID(std::uint32_t windowNumber);
  static std::string displayID(std::uint32_t displayNumber);

  bool isDevice() const { return id.starts_with(devicePrefix); }
  bool isWindow() const { return id.starts_with(windowPrefix); }
  bool isDisplay() const { return id.starts_with(displayPrefix); }
  // Only ASCII digits count, so a sign, blank or other script never names a display.
  std::optional<std::uint32_t> displayNumber() const;
  // "Simulator", "Android Emulator" or "Mirrored"; none for phones and displays.
  std::optional<std::string_view> kindLabel() const;
  // The name, " · " and the kind label unless the name already says it
  // (ignoring case), and " (n)" from the second source with one label on.
  std::string label() const;

  bool operator==(const ClipSource&) const = default;
  std::size_t hashValue() const;
};

template <>
struct EnumText<ClipSource::Kind> {
  static constexpr std::string_view typeName = "ClipSource.Kind";
  static constexpr std::array<std::string_view, 5> raw = {"phone", "simulator", "androidEmulator", "mirrored",
                                                          "display"};
};

template <>
struct EnumText<ClipSource::Platform> {
  static constexpr std::string_view typeName = "ClipSource.Platform";
  static constexpr std::array<std::string_view, 2> raw = {"ios", "android"};
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::ClipSource> {
  std::size_t operator()(const Kestrel::ClipSource& source) const { return source.hashValue(); }
};
