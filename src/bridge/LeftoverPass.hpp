#pragma once
// One pass over the tickets folder that removes what writes that died left
// behind. Start-up does no work per ticket, so the pass begins after the
// first reply, on a thread of its own at the lowest priority, and before
// each ticket folder waits until no request is in flight: no request waits
// for it. A leftover it finds too young stays until its folder is next
// written or the next program's pass. Where it finds nothing to remove it
// changes nothing, so the store's listing of the folder stays good.

#include <atomic>
#include <mutex>
#include <thread>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "bridge/WorkGroup.hpp"

namespace Kestrel {

class LeftoverPass {
 public:
  LeftoverPass() = default;
  LeftoverPass(const LeftoverPass&) = delete;
  LeftoverPass& operator=(const LeftoverPass&) = delete;
  ~LeftoverPass() { stop(); }

  // Starts the pass over `store`, yielding to the items of `requests`; only
  // the first call starts one, and none after stop(). Both must outlive the
  // pass, which stop() ends.
  void start(const TicketStore& store, WorkGroup& requests);
  // Ends the pass at its next ticket folder and waits for it to return.
  void stop();

 private:
  void run(const TicketStore& store, WorkGroup& requests);

  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  std::mutex lock_;  // orders start against stop
  std::thread thread_;
};

}  // namespace Kestrel
