#pragma once
// The version the bridge reports to agents: the desktop application's
// short version string, read from the Info.plist of the bundle the program
// ships in, else of an installed application.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::BridgeVersion {

inline constexpr std::string_view versionKey = "CFBundleShortVersionString";
inline constexpr std::string_view unknownVersion = "unknown";

// Info.plist files are small; anything larger is not one and is not read.
inline constexpr std::size_t maxPlistBytes = std::size_t{1} << 20;

// The files to try, in order: next to the program (its path made absolute
// against the current folder and with symbolic links resolved, less its
// last two components, plus "Info.plist"), then the application in
// "/Applications", then the one in the user's own Applications folder. An
// empty program path gives no first candidate.
std::vector<std::filesystem::path> candidates(std::string_view argv0, std::string_view home);

// The string under "CFBundleShortVersionString" in an XML or binary property
// list whose root is a dictionary; nothing when the file is missing,
// unreadable, not a regular file, larger than maxPlistBytes, not a property
// list, not a dictionary, or holds no string under that key.
std::optional<std::string> versionFromPlist(const std::filesystem::path& path);

// The same for the bytes of such a file.
std::optional<std::string> versionFromPlistData(std::string_view data);

// The first version the candidates give, else "unknown". Never fails.
std::string lookup(std::string_view argv0, std::string_view home);

}  // namespace Kestrel::BridgeVersion
