#pragma once
// A saved ticket reduced to a few numbers and one log line for the host, and
// how long ago something happened as a short text.

#include <cstdint>
#include <optional>
#include <string>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct TicketLogSummary {
  std::string id;
  bool pendingReview = false;
  std::string mode;  // "exact" or "quick"
  std::int64_t marks = 0;
  std::optional<std::int64_t> clipMs;  // absent without a clip
  std::int64_t clipBytes = 0;
  std::optional<std::int64_t> macClipMs;  // a clip the Mac recorded itself
  std::int64_t frames = 0;
  std::int64_t frameBytes = 0;
  std::int64_t imageBytes = 0;  // screenshot, clean image and crop together

  // Sizes are estimated from the base64 texts' lengths; nothing is decoded.
  static TicketLogSummary make(const Ticket& ticket);
  std::string line() const;
  // "1023 B", "1 KB", "5120 KB": there is no larger unit.
  static std::string bytes(std::int64_t count);

  KESTREL_RECORD(TicketLogSummary)
};

// "just now", "5 s ago", "3 min ago", "2 h ago", "yesterday" (24 to 48
// hours by elapsed time), "4 days ago".
std::string lastSeenText(Date date, Date now);

}  // namespace Kestrel
