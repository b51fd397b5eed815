#include "bridge/LeftoverPass.hpp"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <system_error>

namespace Kestrel {
namespace {

// The calling thread runs only when nothing else wants the processor.
void yieldToEverything() {
#ifdef SCHED_IDLE
  const sched_param lowest{};
  ::pthread_setschedparam(::pthread_self(), SCHED_IDLE, &lowest);  // a refusal leaves the usual priority
#endif
}

}  // namespace

void LeftoverPass::start(const TicketStore& store, WorkGroup& requests) {
  if (started_.load(std::memory_order_relaxed)) return;
  std::lock_guard guard(lock_);
  if (started_.exchange(true) || stopping_.load()) return;
  try {
    thread_ = std::thread([this, &store, &requests] { run(store, requests); });
  } catch (const std::system_error&) {
    // No thread to be had: the leftovers wait for a write or the next program.
  }
}

void LeftoverPass::run(const TicketStore& store, WorkGroup& requests) {
  yieldToEverything();
  store.removeLeftovers([this, &requests] {
    // Short waits, so that stop() is heard while requests keep coming.
    while (!stopping_.load()) {
      if (requests.waitFor(std::chrono::milliseconds(20))) return true;
    }
    return false;
  });
}

void LeftoverPass::stop() {
  std::lock_guard guard(lock_);
  stopping_.store(true);
  if (thread_.joinable()) thread_.join();
}

}  // namespace Kestrel
