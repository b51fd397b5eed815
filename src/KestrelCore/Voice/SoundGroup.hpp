/*
 * Declares the Sound group's data: a State snapshot the caller fills, one Row per RowID, and the
 * strings the rows, explanations and onboarding show. Several strings alias the hands-free ones so
 * both places show the same wording. rows() returns exactly two rows, USB then hands-free, and
 * autoUnfold returns a subset of their IDs.
 */
#pragma once
// The menu's "Sound" group: high-quality iPhone clips over USB and
// hands-free clips. Both make macOS show its orange microphone icon, so the
// group explains that icon too.

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Voice/HandsFree.hpp"

namespace Kestrel::SoundGroup {

enum class RowID : std::uint8_t { usb, handsFree };
// Each RowID once, in the USB-first order rows() returns.
inline constexpr std::array<RowID, 2> allRowIDs = {RowID::usb, RowID::handsFree};
// usb maps to "usb" and every other value to "handsFree".
std::string_view rawValue(RowID id);

// A snapshot of the group's inputs; every function here reads only this.
struct State {
  bool usbOn = false;
  std::vector<std::string> usbPhones;  // names of the iPhones recorded over USB now
  bool handsFreeOn = false;
  bool listening = false;     // some microphone listens for the wake word
  bool macListening = false;  // and it is this Mac's
  // Shown as the hands-free subline when it is on but nothing listens; none falls back to the
  // generic not-listening title.
  std::optional<std::string> notListeningReason;
  // Only a menu opened this way may unfold rows by itself.
  bool openedByReopen = false;
  bool operator==(const State&) const = default;
};

// isOn mirrors the switch as set, while badge is true only when the feature is running now.
struct Row {
  RowID id = RowID::usb;
  std::string symbol;
  std::string title;
  std::string subline;
  bool isOn = false;
  bool badge = false;  // the row is active now
  std::string explanation;
  bool operator==(const Row&) const = default;
};

inline constexpr std::string_view groupTitle = "Sound";
inline constexpr std::string_view usbTitle = "High-quality iPhone clips";
// Aliases keep the Sound group and the hands-free status row worded alike.
inline constexpr std::string_view handsFreeTitle = HandsFree::offTitle;
inline constexpr std::string_view usbSublineIdle = "Records a plugged-in iPhone at 60 fps";
inline constexpr std::string_view usbSublineOff = "Off. Clips come from the app.";
inline constexpr std::string_view usbSublineBlank = "Recording over USB";
inline constexpr std::string_view handsFreeSublineOff = "Off. Tap Clip or shake the phone.";
inline constexpr std::string_view handsFreeSublineOn = "Listening for \u201CQUIBO, clip that\u201D";
inline constexpr std::string_view handsFreeSublineNobody = HandsFree::notListeningTitle;
inline constexpr std::string_view usbExplanation =
    "Your Mac records a plugged-in iPhone\u2019s screen at 60 fps. macOS shows the orange mic icon while it does. "
    "No sound is recorded. Turn this off and clips come from the app at a lower frame rate.";
// The same text the settings page shows under the hands-free switch.
inline constexpr std::string_view handsFreeExplanation = HandsFree::settingsLine;
inline constexpr std::string_view onboardingTitle = HandsFree::onboardingTitle;
inline constexpr std::string_view onboardingPremise = HandsFree::onboardingLine;
inline constexpr std::string_view onboardingUSBOn = "High-quality iPhone clips: on. No sound is recorded.";
inline constexpr std::string_view onboardingUSBOff = "High-quality iPhone clips: off. Clips come from the app.";
inline constexpr std::string_view onboardingHandsFree = "Hands-free clips: off unless you turn it on.";
inline constexpr std::string_view onboardingHandsFreeOn = "Hands-free clips: on.";
inline constexpr std::string_view usbExplainerLine =
    "macOS shows this orange mic icon while your iPhone is recorded. No sound is recorded.";
// Stored in Row::symbol for the USB row.
inline constexpr std::string_view usbSymbol = "cable.connector";
inline constexpr std::string_view handsFreeSymbol = "waveform";

// USB first.
std::array<Row, 2> rows(const State& state);
// IDs of rows to show open without the user asking; empty unless State::openedByReopen.
std::set<RowID> autoUnfold(const State& state);
// Picks the on or off wording for each feature, USB first.
std::array<std::string_view, 2> onboardingLines(bool usbOn, bool handsFreeOn);
// rows() uses this for the USB subline, so both always agree.
std::string usbSubline(const State& state);

}  // namespace Kestrel::SoundGroup
