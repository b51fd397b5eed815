#pragma once
// Around the speech recogniser: why voice cannot run and what fixes it, when
// a listening session that ended is restarted, and the text of one dictation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace Kestrel {

enum class VoiceUnavailable : std::uint8_t { microphoneDenied, speechDenied, noInputDevice, recognizerUnavailable, failing };

namespace VoiceUnavailableText {

enum class Fix : std::uint8_t { doctor, retry, none };

inline constexpr std::string_view microphoneDeniedMessage =
    "QUIBO isn't allowed to use the microphone. Open Doctor to switch it on.";
inline constexpr std::string_view microphoneDeniedShort = "Microphone isn't allowed";
inline constexpr std::string_view speechDeniedMessage =
    "QUIBO isn't allowed to turn speech into text. Open Doctor to switch it on.";
inline constexpr std::string_view speechDeniedShort = "Speech Recognition isn't allowed";
inline constexpr std::string_view noInputDeviceMessage = "No microphone found. Plug one in, or pick one in System Settings.";
inline constexpr std::string_view noInputDeviceShort = "No microphone";
inline constexpr std::string_view recognizerUnavailableMessage =
    "This Mac can't turn speech into text yet. Turn on Dictation in System Settings, under Keyboard.";
inline constexpr std::string_view recognizerUnavailableShort = "Speech isn't available";
inline constexpr std::string_view failingMessage = "Voice stopped working. Tap the mic to try again.";
inline constexpr std::string_view failingShort = "Voice stopped";
inline constexpr std::string_view openDoctorTitle = "Open Doctor";
inline constexpr std::string_view tryAgainTitle = "Try again";

std::string_view message(VoiceUnavailable reason);
std::string_view shortText(VoiceUnavailable reason);
Fix fix(VoiceUnavailable reason);
// The button's text; none where no button is offered.
std::optional<std::string_view> fixTitle(VoiceUnavailable reason);

}  // namespace VoiceUnavailableText

namespace VoiceAvailability {

// The microphone is asked about first, so a user who denied both sees that.
std::optional<VoiceUnavailable> evaluate(bool microphoneGranted, bool speechGranted,
                                         std::optional<VoiceUnavailable> engineProblem);

}  // namespace VoiceAvailability

class ListeningBackoff {
 public:
  struct Restart {
    double after = 0;  // seconds
    bool operator==(const Restart&) const = default;
  };
  struct GiveUp {
    bool operator==(const GiveUp&) const = default;
  };
  using Decision = std::variant<Restart, GiveUp>;

  static constexpr double healthyRestartDelay = 0.1;
  static constexpr double longestDelay = 30;

  ListeningBackoff(double healthyAfter, std::int64_t maxFailures)
      : healthyAfter_(healthyAfter), maxFailures_(maxFailures) {}

  // A session that produced text or ran at least `healthyAfter` seconds is
  // healthy; a running time that is not a number is not.
  Decision sessionEnded(double ranFor, bool produced);
  void reset() { failures_ = 0; }

  std::int64_t failures() const { return failures_; }
  double healthyAfter() const { return healthyAfter_; }
  std::int64_t maxFailures() const { return maxFailures_; }

  bool operator==(const ListeningBackoff&) const = default;

 private:
  std::int64_t failures_ = 0;
  double healthyAfter_;
  std::int64_t maxFailures_;
};

// One dictation: the text the field held, the finished phrases and the one
// still being heard.
class DictationTranscript {
 public:
  explicit DictationTranscript(std::string base) : base_(std::move(base)) {}

  const std::string& base() const { return base_; }
  std::string text() const;
  bool heardSomething() const;
  void update(std::string partial) { partial_ = std::move(partial); }
  void commit();

  bool operator==(const DictationTranscript&) const = default;

 private:
  std::string base_;
  std::vector<std::string> committed_;
  std::string partial_;
};

}  // namespace Kestrel
