#include "bridge/WorkQueue.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kestrel {

struct WorkQueue::State {
  Options options;
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> items;
  std::size_t threads = 0;
  std::size_t idle = 0;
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
    lock.unlock();
    runItem(item);
    // Destroy the item (and so leave its group) before taking the lock.
    item = nullptr;
    lock.lock();
  }
  --state->threads;
}

WorkQueue::WorkQueue(std::string label) : WorkQueue(std::move(label), Options{}) {}

WorkQueue::WorkQueue(std::string label, Options options)
    : label_(std::move(label)), state_(std::make_shared<State>()) {
  if (options.maxThreads == 0) options.maxThreads = 1;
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
  try {
    std::thread(work, state_).detach();
    ++state_->threads;
    return;
  } catch (const std::system_error&) {
    // The system refused another thread. Existing workers will get to the
    // item in time; with none at all, run it here rather than lose it.
  }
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

}  // namespace kestrel
