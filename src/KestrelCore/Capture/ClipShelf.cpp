/*
 * Builds the shelf's texts from counts and labels, and decides whether an undo is still offered by
 * measuring seconds from the offer to now.
 */
#include "KestrelCore/Capture/ClipShelf.hpp"

#include "KestrelCore/Capture/VideoSegment.hpp"

namespace Kestrel::ClipShelf {

// An offer dated after now gives a negative span, below undoWindow, so it still counts; at exactly
// 6 seconds the undo is gone.
bool canUndo(Date offered, Date now) { return VideoSegment::seconds(offered, now) < undoWindow; }

// Only a count of exactly 1 takes the singular, so 0 reads "Discarded 0 clips".
std::string discardedLine(std::int64_t count) {
  if (count == 1) return "Discarded 1 clip";
  return "Discarded " + std::to_string(count) + " clips";
}

std::string countLine(std::int64_t count) {
  if (count == 1) return "1 clip to review";
  return std::to_string(count) + " clips to review";
}

std::string rowTitle(const std::vector<std::string>& sourceLabels) {
  if (sourceLabels.empty()) return "Clip";
  if (sourceLabels.size() == 1) return sourceLabels.front();
  return std::to_string(sourceLabels.size()) + " devices";
}

// Sizes 0 and 1 both give plain "Discard"; 3 gives "Discard all 3".
std::string discardLabel(std::int64_t groupSize) {
  if (groupSize < 2) return "Discard";
  if (groupSize == 2) return "Discard both";
  return "Discard all " + std::to_string(groupSize);
}

}  // namespace Kestrel::ClipShelf
