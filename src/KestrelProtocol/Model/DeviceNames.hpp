#pragma once
// Turns what a device says about itself (a model text such as "iPhone15,2" or
// "iPhone16,1 (Simulator)", an OS name and the name its user gave it) into the
// name people read. The ticket list, the agent summary, the MCP answers and
// per-phone settings keys all rely on these exact texts.

#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::DeviceNames {

inline constexpr std::string_view simulatorSuffix = " (Simulator)";

// The tidied display name of a device: a given name wins, then the marketing
// name, the family, "Android emulator", a platform word, and the model itself.
std::string display(std::string_view model, std::string_view osName, const std::optional<std::string>& name);

// The same words joined by single spaces; white space of any kind separates.
std::string tidy(std::string_view text);

// The marketing name of an exact model identifier, or nothing.
std::optional<std::string_view> marketingName(std::string_view identifier);

// "iPhone", "iPad" or "iPod touch" for a well-formed model identifier such as
// "iPad16,6", or nothing.
std::optional<std::string_view> family(std::string_view identifier);

// The Apple model identifier a model text holds, with white space and the
// simulator suffix taken off, or nothing.
std::optional<std::string> rawIdentifier(std::string_view model);

// Shared steps; display() is tidy() of displayName().
std::string displayName(std::string_view model, std::string_view osName, const std::optional<std::string>& name);
bool isAndroidEmulator(std::string_view model);
// The generic device word for an OS name: "iPad", "Android device", "iPhone"
// or "Device".
std::string_view platformLabel(std::string_view osName);

}  // namespace Kestrel::DeviceNames
