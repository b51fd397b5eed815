/*
 * Runs a loop body on the caller's thread plus helper threads that all pull indexes from one
 * shared atomic counter; the first exception is kept under a mutex and stops any further handing
 * out.
 */
#include "KestrelProtocol/Support/ParallelLoop.hpp"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace Kestrel::ParallelLoop {

unsigned availableCores() noexcept {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  // hardware_concurrency may report 0, hence the floor of 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

void run(std::size_t count, const std::function<void(std::size_t)>& body) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  auto work = [&] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        body(i);
      } catch (...) {
        std::lock_guard guard(failureLock);
        if (!failure) failure = std::current_exception();
        // Pushing the counter to `count` puts every thread's next fetch past the end, so calls
        // already handed out finish but no new ones start.
        next.store(count);
      }
    }
  };
  // With 8 cores and a count of 3 this starts 2 helpers; with a count of 1 it starts none.
  const std::size_t helpers = std::min<std::size_t>(availableCores(), count) - 1;
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no thread to be had: the ones running do the rest
    }
  }
  work();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace Kestrel::ParallelLoop
