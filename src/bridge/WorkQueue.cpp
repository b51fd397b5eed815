#include "bridge/WorkQueue.hpp"

#include <condition_variable>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace Kestrel {

struct WorkQueue::State {
  Options options;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> items;
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::uint64_t started = 0;  // items taken by workers so far
  bool watching = false;
  bool stopping = false;
};

namespace {

void runItem(std::function<void()>& item) {
  try {
    item();
  } catch (...) {
    // Nothing can be reported from here; the item's own code answers for
    // its failures.
  }
}

}  // namespace

void WorkQueue::work(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  while (true) {
    if (state->items.empty() && !state->stopping) {
      ++state->idle;
      bool woken = state->wake.wait_for(lock, state->options.idleTimeout, [&] {
        return !state->items.empty() || state->stopping;
      });
      --state->idle;
      if (!woken) break;
    }
    if (state->stopping) break;
    std::function<void()> item = std::move(state->items.front());
    state->items.pop_front();
    ++state->started;
    lock.unlock();
    runItem(item);
    // Destroy the item (and so leave its group) before taking the lock.
    item = nullptr;
    lock.lock();
  }
  --state->threads;
}

bool WorkQueue::startWorker(const std::shared_ptr<State>& state) {
  try {
    std::thread(work, state).detach();
    ++state->threads;
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void WorkQueue::watch(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mutex);
  std::uint64_t seen = state->started;
  while (!state->stopping && !state->items.empty()) {
    lock.unlock();
    std::this_thread::sleep_for(state->options.stallCheck);
    lock.lock();
    // Nothing started since the last look while items wait: every worker
    // is blocked, so one more is due.
    if (state->started == seen && state->items.size() > state->idle &&
        state->threads < state->options.maxThreads) {
      startWorker(state);
    }
    seen = state->started;
  }
  state->watching = false;
}

WorkQueue::WorkQueue(std::string label) : WorkQueue(std::move(label), Options{}) {}

WorkQueue::WorkQueue(std::string label, Options options)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
  if (options.maxThreads == 0) options.maxThreads = 1;
  options.eagerThreads = std::min(options.eagerThreads, options.maxThreads);
  state_->options = options;
}

WorkQueue::~WorkQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->items);
  }
  state_->wake.notify_all();
  // `dropped` goes out of scope here, outside the lock, leaving the groups.
}

void WorkQueue::submit(std::function<void()> item) {
  std::unique_lock lock(state_->mutex);
  state_->items.push_back(std::move(item));
  if (state_->items.size() <= state_->idle) {
    lock.unlock();
    state_->wake.notify_one();
    return;
  }
  if (state_->threads >= state_->options.maxThreads) return;
  if (state_->threads >= state_->options.eagerThreads) {
    if (!state_->watching) {
      try {
        std::thread(watch, state_).detach();
        state_->watching = true;
      } catch (const std::system_error&) {
        // Existing workers will get to the item in time.
      }
    }
    return;
  }
  if (startWorker(state_)) return;
  // The system refused another thread. Existing workers will get to the
  // item in time; with none at all, run it here rather than lose it.
  if (state_->threads > 0) return;
  std::function<void()> last = std::move(state_->items.back());
  state_->items.pop_back();
  lock.unlock();
  runItem(last);
}

void WorkQueue::submit(WorkGroup& group, std::function<void()> item) {
  auto entry = std::make_shared<WorkGroup::Entry>(group.enter());
  submit([entry = std::move(entry), item = std::move(item)] { item(); });
}

std::size_t WorkQueue::threadCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads;
}

}  // namespace Kestrel
