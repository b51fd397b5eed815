#pragma once
// A concurrent work queue whose pool grows while its workers are busy.
//
// Items may block for a long time (a forwarded tool call waits up to 70 s
// for the desktop application), so a fixed pool would let a few slow items
// hold up every later one. Up to eagerThreads workers start as soon as an
// item finds no idle one; beyond that a watchdog adds a worker whenever
// queued items have waited stallCheck without any item starting, so blocked
// workers are replaced while a burst of quick items does not start hundreds
// of threads that only contend. The pool stops at maxThreads; only beyond
// that many items running at once do later items wait their turn. Workers
// that stay idle for idleTimeout exit.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "bridge/WorkGroup.hpp"

namespace Kestrel {

class WorkQueue {
public:
  struct Options {
    std::size_t maxThreads = 256;
    std::chrono::milliseconds idleTimeout{5000};
    // Two: measured, more workers contending for the queue and the output
    // lock cut pipelined throughput several times over.
    std::size_t eagerThreads = 2;
    std::chrono::milliseconds stallCheck{5};
  };

  explicit WorkQueue(std::string label);
  WorkQueue(std::string label, Options options);

  // Workers are detached and own the queue's shared state, so destruction
  // never waits for an item: items not yet started are dropped (leaving
  // their group), idle workers exit, and a worker still running an item
  // exits once that item returns. Whatever a running item refers to must
  // therefore outlive it, or the process must end without destroying it.
  ~WorkQueue();

  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  // Queues the item and returns at once. An exception thrown by an item is
  // swallowed: one failed item must not end the process.
  void submit(std::function<void()> item);

  // As above, with the item counted in the group until it has run or been
  // dropped.
  void submit(WorkGroup& group, std::function<void()> item);

  const std::string& label() const { return label_; }

  // Workers alive at this moment, busy or idle.
  std::size_t threadCount() const;

private:
  struct State;
  static void work(std::shared_ptr<State> state);
  static void watch(std::shared_ptr<State> state);
  // With the lock held; false when the system refused a thread.
  static bool startWorker(const std::shared_ptr<State>& state);
  std::string label_;
  std::shared_ptr<State> state_;
};

}  // namespace Kestrel
