#pragma once
// The identities a project builds, read from its files as text: the Xcode
// project file, Expo's app.json and app.config files, the app module's Gradle
// script and, last, its AndroidManifest.xml. Nothing is evaluated or run, and
// nothing fails: what cannot be read adds nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/ProjectDetection/AppIdentity.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

namespace Kestrel::ProjectIdentityReader {

struct XcodeIdentities {
  std::vector<std::string> ids;
  std::vector<std::string> patterns;
};

struct GradleIdentities {
  std::vector<std::string> ids;  // may repeat
  bool compose = false;
};

// A variable reference resolved this many times gives up: a value that
// names itself would otherwise grow without end.
inline constexpr int maxSubstitutions = 64;

AppIdentity read(const DetectedProject& project, const std::string& root, const InstallerFileSystem& fs);
XcodeIdentities readXcode(const std::string& projectFileText);
GradleIdentities readGradle(std::string_view script);
// The first capture group of every match, in order; none for a pattern that
// does not compile.
std::vector<std::string> captures(std::string_view text, std::string_view pattern);

}  // namespace Kestrel::ProjectIdentityReader
