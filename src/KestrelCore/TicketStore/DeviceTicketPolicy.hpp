#pragma once
// How text and ids that arrive from devices and apps are made safe to keep and
// show. Captured text passes through clean() before anything stores, renders
// or compares it.

#include <cstddef>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {
struct Ticket;
}

namespace Kestrel::DeviceTicketPolicy {

// Limits of a ticket that arrives from a device, in characters for texts
// and elements for lists.
inline constexpr std::size_t maxNoteChars = 2000;
inline constexpr std::size_t maxMarkNoteChars = 500;
inline constexpr std::size_t maxLineChars = 4000;
inline constexpr std::size_t maxBodyChars = 64000;
inline constexpr std::size_t maxConsole = 2000;
inline constexpr std::size_t maxNetwork = 500;
inline constexpr std::size_t maxTimeline = 2000;
inline constexpr std::size_t maxSnapshots = 200;
inline constexpr std::size_t maxFrames = 600;
inline constexpr std::size_t maxMarks = 50;
inline constexpr std::size_t maxTargets = 50;
inline constexpr std::size_t maxState = 200;
inline constexpr std::size_t maxViewTreeChars = 400000;
inline constexpr std::size_t maxSummaryChars = 500;
inline constexpr std::size_t maxMethodChars = 16;
inline constexpr std::size_t maxErrorChars = 1000;
inline constexpr std::size_t maxStateValueChars = 1000;
inline constexpr std::size_t maxLabelChars = 300;
inline constexpr std::size_t maxTypeNameChars = 200;
inline constexpr std::size_t maxAncestors = 20;
inline constexpr std::size_t maxAncestorChars = 200;
inline constexpr std::size_t maxIDBytes = 64;

// Drops control, zero-width-space, byte-order-mark and bidirectional embedding,
// override and isolate characters. Tab and line feed stay when `multiline`,
// and otherwise each becomes one space. Text longer than `max` user-perceived
// characters keeps its first `max` and gains a "…" that `max` does not count.
// Ill-formed UTF-8 comes out as U+FFFD, so the result is always valid UTF-8.
std::string clean(std::string_view text, std::size_t max, bool multiline);

// A fresh ticket id for `now`, in the same form as Ticket::makeID; it
// always passes isValidID.
std::string newID(Date now);

// Whether an id may name a ticket's folder: 1 to 64 bytes of ASCII letters,
// digits, "_" and "-", so it can never climb out of the tickets folder or
// hide in a name.
bool isValidID(std::string_view id);

// A ticket from a device made safe to keep: an unusable id replaced by a
// fresh one for `now`, any enrichment it brought cleared (only the Mac
// enriches), every free text cleaned and clamped to its field's limit, and
// every list capped (the first marks, targets and ancestors; the last
// console lines, events, requests, snapshots and frames; the state entries
// with the smallest keys). Snapshots and frames themselves, the screen and
// every other field pass unchanged. Never fails.
Ticket sanitize(Ticket ticket, Date now);

}  // namespace Kestrel::DeviceTicketPolicy
