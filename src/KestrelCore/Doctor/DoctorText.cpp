/*
 * Turns agent raw names into display names through AgentClient's raw-value lookup, and joins names
 * into one line.
 */
#include "KestrelCore/Doctor/DoctorText.hpp"

#include "KestrelCore/Agents/AgentClient.hpp"

namespace Kestrel::DoctorText {

std::vector<std::string> agentDisplayNames(const std::vector<std::string>& rawNames) {
  std::vector<std::string> names;
  names.reserve(rawNames.size());
  for (const std::string& raw : rawNames) {
    if (const auto agent = fromRawValue<AgentClient>(raw)) names.emplace_back(displayName(*agent));
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // The separator goes only between names: {"A","B"} gives "A, B", and an empty list gives an
    // empty string.
    if (i > 0) text += ", ";
    text += names[i];
  }
  return text;
}

}  // namespace Kestrel::DoctorText
