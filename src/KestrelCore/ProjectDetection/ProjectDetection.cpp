/*
 * Picks the project to offer first from a detection's list. It uses a strict ordering by folder
 * depth, kind group, folder path and then Android module, applied in one pass over the found
 * projects, so when two projects tie on every key the earlier one keeps its place.
 */
#include "KestrelCore/ProjectDetection/ProjectDetection.hpp"

#include <string_view>

namespace Kestrel {
namespace {

// Counts the non-empty slash-separated pieces, so "a//b/" gives 2, while "." and an empty path
// give 0.
std::size_t directoryDepth(std::string_view directory) {
  if (directory == ".") return 0;
  std::size_t pieces = 0;
  std::size_t start = 0;
  while (start <= directory.size()) {
    std::size_t slash = directory.find('/', start);
    if (slash == std::string_view::npos) slash = directory.size();
    if (slash > start) ++pieces;
    start = slash + 1;
  }
  return pieces;
}

std::string_view moduleKey(const DetectedProject& project) {
  // A project with no module and one whose module is "app" share the same lowest key, which sorts
  // before any other module name.
  if (!project.androidModule || *project.androidModule == "app") return "";
  return *project.androidModule;
}

bool rankedBefore(const DetectedProject& a, const DetectedProject& b) {
  const std::size_t depthA = directoryDepth(a.directory);
  const std::size_t depthB = directoryDepth(b.directory);
  if (depthA != depthB) return depthA < depthB;
  const int groupA = DetectedProject::rankingGroup(a.kind);
  const int groupB = DetectedProject::rankingGroup(b.kind);
  if (groupA != groupB) return groupA < groupB;
  // Byte order of UTF-8 is the order of the scalar values.
  if (a.directory != b.directory) return a.directory < b.directory;
  return moduleKey(a) < moduleKey(b);
}

}  // namespace

std::optional<DetectedProject> ProjectDetection::primary() const {
  const DetectedProject* best = nullptr;
  for (const DetectedProject& project : projects) {
    // The comparison is strict, so a later project replaces best only when it ranks before it,
    // never on a tie.
    if (best == nullptr || rankedBefore(project, *best)) best = &project;
  }
  if (best == nullptr) return std::nullopt;
  return *best;
}

}  // namespace Kestrel
