/*
 * Maps each reason voice cannot run to its long message, short text and fix, decides what follows
 * the end of a listening session, and assembles a dictation's text. ListeningBackoff counts
 * unhealthy sessions in a row and either schedules a restart with a growing delay or gives up; a
 * healthy session resets the count. DictationTranscript joins the field's starting text, the
 * committed phrases and the current partial phrase with single spaces.
 */
#include "KestrelCore/Voice/VoiceAvailability.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KestrelCore/Voice/VoiceText.hpp"

namespace Kestrel {

namespace VoiceUnavailableText {

// The switches cover every enumerator; their trailing returns only serve values outside the enum.
std::string_view message(VoiceUnavailable reason) {
  switch (reason) {
    case VoiceUnavailable::microphoneDenied: return microphoneDeniedMessage;
    case VoiceUnavailable::speechDenied: return speechDeniedMessage;
    case VoiceUnavailable::noInputDevice: return noInputDeviceMessage;
    case VoiceUnavailable::recognizerUnavailable: return recognizerUnavailableMessage;
    case VoiceUnavailable::failing: return failingMessage;
  }
  return failingMessage;
}

std::string_view shortText(VoiceUnavailable reason) {
  switch (reason) {
    case VoiceUnavailable::microphoneDenied: return microphoneDeniedShort;
    case VoiceUnavailable::speechDenied: return speechDeniedShort;
    case VoiceUnavailable::noInputDevice: return noInputDeviceShort;
    case VoiceUnavailable::recognizerUnavailable: return recognizerUnavailableShort;
    case VoiceUnavailable::failing: return failingShort;
  }
  return failingShort;
}

// Denied permissions and a missing recogniser point to Doctor, a failing engine gets a retry, and
// a missing input device offers nothing to press.
Fix fix(VoiceUnavailable reason) {
  switch (reason) {
    case VoiceUnavailable::noInputDevice: return Fix::none;
    case VoiceUnavailable::failing: return Fix::retry;
    case VoiceUnavailable::microphoneDenied:
    case VoiceUnavailable::speechDenied:
    case VoiceUnavailable::recognizerUnavailable: return Fix::doctor;
  }
  return Fix::none;
}

// Derived from fix(), so the button text always agrees with the fix.
std::optional<std::string_view> fixTitle(VoiceUnavailable reason) {
  switch (fix(reason)) {
    case Fix::doctor: return openDoctorTitle;
    case Fix::retry: return tryAgainTitle;
    case Fix::none: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace VoiceUnavailableText

// An engine problem is reported only once both permissions are granted.
std::optional<VoiceUnavailable> VoiceAvailability::evaluate(bool microphoneGranted, bool speechGranted,
                                                            std::optional<VoiceUnavailable> engineProblem) {
  if (!microphoneGranted) return VoiceUnavailable::microphoneDenied;
  if (!speechGranted) return VoiceUnavailable::speechDenied;
  return engineProblem;
}

ListeningBackoff::Decision ListeningBackoff::sessionEnded(double ranFor, bool produced) {
  // A comparison with not-a-number is false, so such a run is unhealthy.
  if (produced || ranFor >= healthyAfter_) {
    failures_ = 0;
    return Restart{healthyRestartDelay};
  }
  // Saturates at the largest int64 instead of overflowing.
  if (failures_ < std::numeric_limits<std::int64_t>::max()) ++failures_;
  // A maxFailures of 1 or less gives up on the first unhealthy session.
  if (failures_ >= maxFailures_) return GiveUp{};
  // In double, so a long run of failures cannot overflow a shift.
  const double delay = 0.5 * std::pow(2.0, static_cast<double>(failures_ - 1));
  // Example: failures 1, 2 and 3 wait 0.5, 1 and 2 seconds; the seventh would wait 32 and is
  // capped at 30.
  return Restart{std::min(delay, longestDelay)};
}

// Each part is trimmed and blank ones skipped. Example: base "Hi ", committed "there", partial
// "you" give "Hi there you".
std::string DictationTranscript::text() const {
  std::string out;
  const auto add = [&out](std::string_view phrase) {
    const std::string_view trimmed = VoiceText::trimmed(phrase);
    if (trimmed.empty()) return;
    if (!out.empty()) out += ' ';
    out += trimmed;
  };
  add(base_);
  for (const std::string& phrase : committed_) add(phrase);
  add(partial_);
  return out;
}

// Any committed phrase counts; the partial counts only if something besides spaces and tabs
// remains. The starting text never counts.
bool DictationTranscript::heardSomething() const {
  return !committed_.empty() || !VoiceText::trimmedOfSpacesAndTabs(partial_).empty();
}

// Blank partials are dropped, so committing twice in a row adds nothing; the partial is cleared
// either way.
void DictationTranscript::commit() {
  const std::string_view trimmed = VoiceText::trimmed(partial_);
  if (!trimmed.empty()) committed_.emplace_back(trimmed);
  partial_.clear();
}

}  // namespace Kestrel
