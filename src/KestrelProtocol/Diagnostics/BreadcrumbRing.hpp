#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Diagnostics/Breadcrumb.hpp"
#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

// The most recent breadcrumbs of one process, newest last, so that a failure
// report can carry what happened just before it. Every breadcrumb is
// scrubbed as it is added, so the ring never holds private text.
//
// Shared by reference and safe to use from any thread: each operation takes
// the one lock once, around the read or change of the list alone; scrubbing
// and formatting happen outside it.
class BreadcrumbRing {
 public:
  // A capacity below 1 keeps one breadcrumb.
  explicit BreadcrumbRing(std::int64_t capacity);
  BreadcrumbRing(const BreadcrumbRing&) = delete;
  BreadcrumbRing& operator=(const BreadcrumbRing&) = delete;

  std::size_t capacity() const noexcept { return capacity_; }

  // The category becomes a lower-case identifier ("log" when it is none),
  // the message is scrubbed and cut to DiagnosticReport::maxBreadcrumbLength;
  // a message that scrubs to nothing is not recorded. Breadcrumbs keep the
  // order of the calls, whatever their times; the ring reads no clock.
  void add(std::string_view category, std::string_view message, Date time,
           const std::vector<std::string>& privateStrings = {});
  // As `add`, returning the breadcrumb this call stored (none when the
  // message scrubbed to nothing), so that a caller forwarding it never picks
  // up an older one or another thread's.
  std::optional<Breadcrumb> record(std::string_view category, std::string_view message, Date time,
                                   const std::vector<std::string>& privateStrings = {});

  // Oldest first.
  std::vector<Breadcrumb> snapshot() const;
  std::size_t count() const;
  void clear();

  // The newest `limit` breadcrumbs (all when fewer are held), oldest first,
  // each as "category: message"; none for a limit of 0 or less.
  std::vector<std::string> lines(std::int64_t limit) const;

 private:
  const std::size_t capacity_;
  mutable std::mutex lock_;
  std::deque<Breadcrumb> items_;
};

}  // namespace Kestrel
