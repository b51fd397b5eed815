/*
 * Reduces a saved ticket to counts and estimated byte sizes, then renders them as one key=value
 * log line for the host; sizes come from base64 text lengths alone, and every running sum clamps
 * at the 64-bit maximum rather than wrapping. lastSeenText turns the gap between two dates into a
 * short phrase.
 */
#include "KestrelCore/TicketStore/TicketLogSummary.hpp"

#include <cmath>
#include <limits>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/SaturatingInteger.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(TicketLogSummary, KESTREL_FIELD(id), KESTREL_FIELD(pendingReview), KESTREL_FIELD(mode),
                      KESTREL_FIELD(marks), KESTREL_FIELD(clipMs), KESTREL_FIELD(clipBytes), KESTREL_FIELD(macClipMs),
                      KESTREL_FIELD(frames), KESTREL_FIELD(frameBytes), KESTREL_FIELD(imageBytes))

namespace {

// Three bytes for every four base64 characters, the remainder dropped,
// computed so that no length overflows.
std::int64_t estimatedBytes(const std::string& base64) {
  const std::size_t length = base64.size();
  // Whole groups of four characters give three bytes each, and leftover characters give three
  // quarters of a byte each, rounded down: a 10-character text estimates 6 + 1 = 7 bytes. Dividing
  // before multiplying keeps the product within size_t.
  const std::size_t estimate = length / 4 * 3 + length % 4 * 3 / 4;
  return estimate > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max())
             ? std::numeric_limits<std::int64_t>::max()
             : static_cast<std::int64_t>(estimate);
}

std::int64_t summaryAdded(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  // Clamps to the 64-bit maximum when the sum would overflow. The values added here are estimates,
  // which are never negative, so only the upper end can be reached.
  return __builtin_add_overflow(a, b, &sum) ? std::numeric_limits<std::int64_t>::max() : sum;
}

}  // namespace

TicketLogSummary TicketLogSummary::make(const Ticket& ticket) {
  const Attachments& attachments = ticket.attachments;
  TicketLogSummary summary;
  summary.id = ticket.id;
  summary.pendingReview = ticket.pendingReview;
  summary.mode = ticket.mode == CaptureMode::quick ? "quick" : "exact";
  summary.marks = static_cast<std::int64_t>(ticket.marks.size());
  if (attachments.clip) {
    summary.clipMs = attachments.clip->durationMs;
    summary.clipBytes = estimatedBytes(attachments.clip->base64);
  }
  // The Mac clip length depends only on the clip info's format matching the Mac format, whether or
  // not a clip attachment is also present.
  if (attachments.clipInfo && attachments.clipInfo->format == ClipInfo::macFormat) {
    summary.macClipMs = attachments.clipInfo->durationMs;
  }
  summary.frames = static_cast<std::int64_t>(attachments.frames.size());
  for (const Frame& frame : attachments.frames) {
    summary.frameBytes = summaryAdded(summary.frameBytes, estimatedBytes(frame.image.base64));
  }
  for (const auto* image : {&attachments.screenshot, &attachments.clean, &attachments.crop}) {
    if (*image) summary.imageBytes = summaryAdded(summary.imageBytes, estimatedBytes((*image)->base64));
  }
  return summary;
}

std::string TicketLogSummary::line() const {
  std::string clip;
  // A clip attachment takes precedence. The Mac's own clip length appears only when there is no
  // attachment, as in "none, the Mac supplies 4200 ms".
  if (clipMs) {
    clip = std::to_string(*clipMs) + " ms (" + bytes(clipBytes) + ")";
  } else if (!macClipMs) {
    clip = "none";
  } else {
    clip = "none, the Mac supplies " + std::to_string(*macClipMs) + " ms";
  }
  return "id=" + id + " pendingReview=" + (pendingReview ? "true" : "false") + " mode=" + mode +
         " marks=" + std::to_string(marks) + " clip=" + clip + " frames=" + std::to_string(frames) + " (" +
         bytes(frameBytes) + ") images=" + bytes(imageBytes);
}

std::string TicketLogSummary::bytes(std::int64_t count) {
  // Counts from 1024 up are shown in whole kilobytes, truncated, so 1535 gives "1 KB".
  if (count > 1023) return std::to_string(count / 1024) + " KB";
  return std::to_string(count) + " B";
}

std::string lastSeenText(Date date, Date now) {
  // In doubles: the difference of two far-apart dates overflows an integer.
  const double x =
      (static_cast<double>(now.microsecondsSince1970) - static_cast<double>(date.microsecondsSince1970)) / 1e6;
  // A date after now gives a negative difference, so it also reads "just now". Further examples:
  // 59.9 s truncates to "59 s ago", 100000 s is "yesterday", and 172800 s is "2 days ago".
  if (std::isnan(x) || x < 5) return "just now";
  if (x < 60) return std::to_string(SaturatingInteger::fromWhole(std::trunc(x))) + " s ago";
  if (x < 3600) return std::to_string(SaturatingInteger::fromWhole(std::trunc(x / 60))) + " min ago";
  if (x < 86400) return std::to_string(SaturatingInteger::fromWhole(std::trunc(x / 3600))) + " h ago";
  if (x < 172800) return "yesterday";
  return std::to_string(SaturatingInteger::fromWhole(std::trunc(x / 86400))) + " days ago";
}

}  // namespace Kestrel
