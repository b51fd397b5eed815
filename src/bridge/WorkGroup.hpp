#pragma once
// Counts work items in flight so that shutdown can wait, for a bounded
// time, until all of them have finished.

#include <chrono>
#include <cstddef>
#include <memory>

namespace Kestrel {

class WorkGroup {
public:
  // Leaves the group when destroyed, whether the item ran or was dropped,
  // so that an item can never be counted forever. Keeps the group's count
  // alive even if the WorkGroup itself is gone first.
  class Entry {
  public:
    Entry(Entry&& other) noexcept;
    Entry& operator=(Entry&&) = delete;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    ~Entry();

  private:
    friend class WorkGroup;
    struct State;
    explicit Entry(std::shared_ptr<State> state);
    std::shared_ptr<State> state_;
  };

  WorkGroup();

  // Counts one more item in flight until the returned entry is destroyed.
  Entry enter();

  // Waits until no item is in flight or the time has passed; true when
  // every item entered so far has finished.
  bool waitFor(std::chrono::milliseconds timeout);

  std::size_t pending() const;

private:
  std::shared_ptr<Entry::State> state_;
};

}  // namespace Kestrel
