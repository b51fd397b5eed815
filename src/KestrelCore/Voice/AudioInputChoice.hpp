#pragma once
// Which microphone listens. The choice is remembered by the input's unique
// id while microphones come and go, so it is resolved against the inputs the
// host lists before every start.

#include <optional>
#include <string>
#include <vector>

namespace Kestrel {

struct AudioInput {
  std::string uid;
  std::string name;
  bool operator==(const AudioInput&) const = default;
};

namespace AudioInputChoice {

struct Resolved {
  std::optional<AudioInput> input;
  // A remembered id was given and no current input has it, so the settings
  // can say it is missing.
  bool preferredMissing = false;
  // The id to point the audio engine at; absent, it follows the system default.
  std::optional<std::string> explicitUID;
  bool operator==(const Resolved&) const = default;
};

// Ids are compared as exact texts.
Resolved resolve(const std::optional<std::string>& preferredUID, const std::vector<AudioInput>& among,
                 const std::optional<std::string>& systemDefaultUID);

}  // namespace AudioInputChoice
}  // namespace Kestrel
