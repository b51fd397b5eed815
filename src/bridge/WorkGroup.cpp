/*
 * Keeps the in-flight count in a shared state that the group and every entry own together, so an
 * entry destroyed after its group still finds its mutex and count. Each entry decrements once,
 * when destroyed, and the one that reaches zero wakes waitFor.
 */
#include "bridge/WorkGroup.hpp"

#include <condition_variable>
#include <mutex>

namespace Kestrel {

struct WorkGroup::Entry::State {
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t pending = 0;
};

WorkGroup::Entry::Entry(std::shared_ptr<State> state) : state_(std::move(state)) {}

WorkGroup::Entry::Entry(Entry&& other) noexcept : state_(std::move(other.state_)) {}

WorkGroup::Entry::~Entry() {
  // A moved-from entry holds no state and so leaves nothing.
  if (!state_) return;
  std::lock_guard lock(state_->mutex);
  if (--state_->pending == 0) state_->idle.notify_all();
}

WorkGroup::WorkGroup() : state_(std::make_shared<Entry::State>()) {}

WorkGroup::Entry WorkGroup::enter() {
  std::lock_guard lock(state_->mutex);
  ++state_->pending;
  return Entry(state_);
}

bool WorkGroup::waitFor(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  return state_->idle.wait_for(lock, timeout, [&] { return state_->pending == 0; });
}

std::size_t WorkGroup::pending() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending;
}

}  // namespace Kestrel
