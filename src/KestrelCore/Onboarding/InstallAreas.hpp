#pragma once
// An install plan's files and commands grouped into areas for the review
// screen: iOS first, then Android, then the rest (the project's language, or
// "Project").

#include <string>
#include <vector>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"

namespace Kestrel {

struct InstallArea {
  std::string name;                   // "iOS", "Android", "Project" or a language label
  std::vector<std::string> files;     // relative to the project folder
  std::vector<std::string> commands;  // each as one shell line, shown and never run from here

  bool operator==(const InstallArea&) const = default;
};

namespace InstallAreas {

// Areas ranked iOS, Android, others; equal ranks keep the order in which
// they first received something, files before commands.
std::vector<InstallArea> group(const InstallPlan& plan, const DetectedProject& project);

}  // namespace InstallAreas
}  // namespace Kestrel
