#pragma once
// One value behind one lock, shared by reference among threads. Each access
// is one short step: nothing is called back, read from disk or locked again
// while the lock is held, so the lock need not be re-entrant and never waits
// long.

#include <mutex>
#include <utility>

namespace Kestrel {

template <class T>
class Locked {
 public:
  explicit Locked(T initial = T{}) : stored_(std::move(initial)) {}
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

  // Runs `step` on the value under the lock and returns what it returns.
  template <class Step>
  decltype(auto) withLock(Step&& step) {
    std::lock_guard guard(lock_);
    return std::forward<Step>(step)(stored_);
  }

  T copy() const {
    std::lock_guard guard(lock_);
    return stored_;
  }

  void set(T value) {
    std::lock_guard guard(lock_);
    stored_ = std::move(value);
  }

 private:
  mutable std::mutex lock_;
  T stored_;
};

}  // namespace Kestrel
