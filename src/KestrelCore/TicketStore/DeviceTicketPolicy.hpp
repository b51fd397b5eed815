#pragma once
// How text and ids that arrive from devices and apps are made safe to keep and
// show. Captured text passes through clean() before anything stores, renders
// or compares it.

#include <cstddef>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::DeviceTicketPolicy {

// Drops control, zero-width-space, byte-order-mark and bidirectional embedding,
// override and isolate characters. Tab and line feed stay when `multiline`,
// and otherwise each becomes one space. Text longer than `max` user-perceived
// characters keeps its first `max` and gains a "…" that `max` does not count.
// Ill-formed UTF-8 comes out as U+FFFD, so the result is always valid UTF-8.
std::string clean(std::string_view text, std::size_t max, bool multiline);

// A fresh ticket id for `now`, in the same form as Ticket::makeID.
std::string newID(Date now);

}  // namespace Kestrel::DeviceTicketPolicy
