/*
 * Holds one shown prompt and a line of at most maxWaiting behind it. add() places a prompt by
 * connection; finish() removes a connection and promotes the oldest waiting prompt only when the
 * shown one ended.
 */
#include "KestrelCore/Phones/ApprovalPromptQueue.hpp"

#include <algorithm>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ApprovalPromptQueue::Prompt, KESTREL_FIELD(connectionID), KESTREL_FIELD(deviceName),
                      KESTREL_FIELD(code))

ApprovalPromptQueue::Added ApprovalPromptQueue::add(Prompt prompt) {
  // A repeat from the shown connection replaces it and is shown again.
  if (current_ && current_->connectionID == prompt.connectionID) {
    current_ = prompt;
    return Show{std::move(prompt)};
  }
  const auto same = std::find_if(waiting_.begin(), waiting_.end(),
                                 [&](const Prompt& waiting) { return waiting.connectionID == prompt.connectionID; });
  // A repeat from a waiting connection keeps its place in line, and the count is unchanged.
  if (same != waiting_.end()) {
    *same = std::move(prompt);
    return Queued{waiting_.size()};
  }
  if (!current_) {
    current_ = prompt;
    return Show{std::move(prompt)};
  }
  // With eight already waiting, a ninth connection is rejected.
  if (waiting_.size() < maxWaiting) {
    waiting_.push_back(std::move(prompt));
    return Queued{waiting_.size()};
  }
  return Rejected{};
}

std::optional<ApprovalPromptQueue::Prompt> ApprovalPromptQueue::finish(const std::string& connectionID) {
  std::erase_if(waiting_, [&](const Prompt& waiting) { return waiting.connectionID == connectionID; });
  // A waiting or unknown connection leaves the shown prompt as it is.
  if (!current_ || current_->connectionID != connectionID) return std::nullopt;
  if (waiting_.empty()) {
    current_.reset();
    return std::nullopt;
  }
  current_ = std::move(waiting_.front());
  waiting_.erase(waiting_.begin());
  return current_;
}

std::optional<std::string> ApprovalPromptQueue::waitingText() const {
  if (waiting_.empty()) return std::nullopt;
  if (waiting_.size() == 1) return "1 more device waiting";
  return std::to_string(waiting_.size()) + " more devices waiting";
}

}  // namespace Kestrel
