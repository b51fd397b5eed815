#pragma once
// The words that name a project's kind on the setup screens.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/ProjectDetection/AppIdentity.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

namespace Kestrel::ProjectKindText {

// "Native iOS (SwiftUI)", "React Native (Expo)", ...; an Android project
// names its UI toolkit only when the identity says which.
std::string_view title(const DetectedProject& project, const std::optional<AppIdentity>& identity);
// The platforms the project has, "iOS" before "Android"; a cross-platform
// project without either folder has none.
std::vector<std::string> parts(const DetectedProject& project);

}  // namespace Kestrel::ProjectKindText
