/*
 * Picks the input to listen with: the one whose id matches the remembered id, else the system
 * default's, else the first listed, else none; only the first case can name an explicit id.
 */
#include "KestrelCore/Voice/AudioInputChoice.hpp"

#include <algorithm>

namespace Kestrel::AudioInputChoice {
namespace {

std::optional<AudioInput> inputWithUID(const std::vector<AudioInput>& inputs, const std::optional<std::string>& uid) {
  if (!uid) return std::nullopt;
  const auto found = std::find_if(inputs.begin(), inputs.end(), [&uid](const AudioInput& in) { return in.uid == *uid; });
  if (found == inputs.end()) return std::nullopt;
  return *found;
}

}  // namespace

Resolved resolve(const std::optional<std::string>& preferredUID, const std::vector<AudioInput>& among,
                 const std::optional<std::string>& systemDefaultUID) {
  if (auto preferred = inputWithUID(among, preferredUID)) {
    std::optional<std::string> explicitUID;
    // A preferred input that is also the system default gets no explicit id, so the engine keeps
    // following the default.
    if (preferred->uid != systemDefaultUID) explicitUID = preferred->uid;
    return Resolved{std::move(preferred), false, std::move(explicitUID)};
  }
  std::optional<AudioInput> fallback = inputWithUID(among, systemDefaultUID);
  if (!fallback && !among.empty()) fallback = among.front();
  return Resolved{std::move(fallback), preferredUID.has_value(), std::nullopt};
}

}  // namespace Kestrel::AudioInputChoice
