#pragma once
// What one walk of a project root found.

#include <optional>
#include <vector>

#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

namespace Kestrel {

struct ProjectDetection {
  std::vector<DetectedProject> projects;  // in the order they were found
  // A monorepo marker or workspaces key was seen, or two projects were found.
  bool isMonorepo = false;

  // The project to offer first: the shallowest; then JavaScript and Flutter
  // apps, Xcode apps, Gradle apps; then the smaller folder; then the "app"
  // module (or none) before any other. On a full tie the earlier one stays.
  std::optional<DetectedProject> primary() const;

  bool operator==(const ProjectDetection&) const = default;
};

}  // namespace Kestrel
