/*
 * Keeps a bounded deque of scrubbed breadcrumbs behind one mutex. record scrubs the message and
 * builds the breadcrumb before locking, then appends it and drops the oldest past capacity; add
 * only discards record's result. snapshot copies the deque under the lock, and lines formats from
 * that copy, so formatting never holds it.
 */
#include "KestrelProtocol/Diagnostics/BreadcrumbRing.hpp"

#include <algorithm>
#include <utility>

#include "KestrelProtocol/Diagnostics/DiagnosticReport.hpp"
#include "KestrelProtocol/Diagnostics/PrivacyScrubber.hpp"

namespace Kestrel {

BreadcrumbRing::BreadcrumbRing(std::int64_t capacity)
    : capacity_(static_cast<std::size_t>(std::max<std::int64_t>(capacity, 1))) {}

void BreadcrumbRing::add(std::string_view category, std::string_view message, Date time,
                         const std::vector<std::string>& privateStrings) {
  record(category, message, time, privateStrings);
}

std::optional<Breadcrumb> BreadcrumbRing::record(std::string_view category, std::string_view message, Date time,
                                                 const std::vector<std::string>& privateStrings) {
  std::string scrubbed = PrivacyScrubber::message(
      message, privateStrings, static_cast<std::int64_t>(DiagnosticReport::maxBreadcrumbLength));
  if (scrubbed.empty()) return std::nullopt;
  Breadcrumb crumb{time, PrivacyScrubber::identifier(category, false).value_or("log"), std::move(scrubbed)};
  // The breadcrumb is moved into the deque below, so the copy to return is made first.
  std::optional<Breadcrumb> stored = crumb;  // copied before the lock is taken
  std::lock_guard guard(lock_);
  items_.push_back(std::move(crumb));
  while (items_.size() > capacity_) items_.pop_front();
  return stored;
}

std::vector<Breadcrumb> BreadcrumbRing::snapshot() const {
  std::lock_guard guard(lock_);
  return {items_.begin(), items_.end()};
}

std::size_t BreadcrumbRing::count() const {
  std::lock_guard guard(lock_);
  return items_.size();
}

void BreadcrumbRing::clear() {
  // The breadcrumbs are freed after the lock is let go.
  std::deque<Breadcrumb> dropped;
  std::lock_guard guard(lock_);
  // `dropped` is declared before `guard`, so it is destroyed after the unlock.
  dropped.swap(items_);
}

std::vector<std::string> BreadcrumbRing::lines(std::int64_t limit) const {
  if (limit <= 0) return {};
  const std::vector<Breadcrumb> items = snapshot();
  const std::size_t keep = std::min(items.size(), static_cast<std::size_t>(limit));
  std::vector<std::string> out;
  out.reserve(keep);
  // Five held with limit 3 starts at end minus 3: the three newest, oldest first.
  for (auto item = items.end() - static_cast<std::ptrdiff_t>(keep); item != items.end(); ++item) {
    out.push_back(item->category + ": " + item->message);
  }
  return out;
}

}  // namespace Kestrel
