/*
 * Builds the menu's two sound rows from one State snapshot, plus the set of rows that open by
 * themselves and the two onboarding lines. USB counts as recording only when it is on and at least
 * one phone is listed; that single test sets the USB badge and decides whether the USB row
 * unfolds. Every function reads only its arguments.
 */
#include "KestrelCore/Voice/SoundGroup.hpp"

#include <algorithm>

#include "KestrelCore/Voice/VoiceText.hpp"

namespace Kestrel::SoundGroup {
namespace {

bool recordingOverUSB(const State& state) { return state.usbOn && !state.usbPhones.empty(); }

}  // namespace

std::string_view rawValue(RowID id) { return id == RowID::usb ? "usb" : "handsFree"; }

// Names are trimmed and deduplicated in first-seen order, blank ones dropped. Example: {" Ann ",
// "Ann", "Bo", ""} leaves Ann and Bo, giving "Recording Ann and Bo over USB"; three distinct names
// give "Recording 3 phones over USB".
std::string usbSubline(const State& state) {
  if (!state.usbOn) return std::string(usbSublineOff);
  std::vector<std::string_view> names;
  for (const std::string& phone : state.usbPhones) {
    const std::string_view name = VoiceText::trimmed(phone);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  // An empty list means idle, but a list of only blank names still means something records, so the
  // nameless line is shown.
  if (names.empty()) return std::string(state.usbPhones.empty() ? usbSublineIdle : usbSublineBlank);
  if (names.size() == 1) return "Recording " + std::string(names[0]) + " over USB";
  if (names.size() == 2) return "Recording " + std::string(names[0]) + " and " + std::string(names[1]) + " over USB";
  return "Recording " + std::to_string(names.size()) + " phones over USB";
}

std::array<Row, 2> rows(const State& state) {
  Row usb{RowID::usb,   std::string(usbSymbol),      std::string(usbTitle), usbSubline(state),
          state.usbOn, recordingOverUSB(state), std::string(usbExplanation)};
  std::string handsFreeSubline;
  // Off wins; when on but not listening, a missing reason falls back to the generic not-listening
  // line.
  if (!state.handsFreeOn) {
    handsFreeSubline = handsFreeSublineOff;
  } else if (state.listening) {
    handsFreeSubline = handsFreeSublineOn;
  } else {
    handsFreeSubline = state.notListeningReason.value_or(std::string(handsFreeSublineNobody));
  }
  // The badge needs the switch on and a microphone actually listening.
  Row handsFree{RowID::handsFree,
                std::string(handsFreeSymbol),
                std::string(handsFreeTitle),
                std::move(handsFreeSubline),
                state.handsFreeOn,
                state.handsFreeOn && state.listening,
                std::string(handsFreeExplanation)};
  return {std::move(usb), std::move(handsFree)};
}

std::set<RowID> autoUnfold(const State& state) {
  std::set<RowID> unfolded;
  // Rows unfold unasked only when the menu was opened by a reopen; otherwise the set stays empty.
  if (!state.openedByReopen) return unfolded;
  if (recordingOverUSB(state)) unfolded.insert(RowID::usb);
  // Only this Mac's microphone is a surprise worth showing unasked.
  if (state.handsFreeOn && state.listening && state.macListening) unfolded.insert(RowID::handsFree);
  return unfolded;
}

// USB line first, then hands-free, the same order rows() uses.
std::array<std::string_view, 2> onboardingLines(bool usbOn, bool handsFreeOn) {
  return {usbOn ? onboardingUSBOn : onboardingUSBOff, handsFreeOn ? onboardingHandsFreeOn : onboardingHandsFree};
}

}  // namespace Kestrel::SoundGroup
