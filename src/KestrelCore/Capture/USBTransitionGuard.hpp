#pragma once
// Whether a phone's USB screen recording may start or stop now. A flutter
// tool (run, attach, drive, test) or an iproxy forwarder may be using the
// same phone over the same cable, and taking the phone away from it breaks
// the developer's session; such a change waits until the process lets go.
// Works on the process list the host read (KernelProcessTable) and keeps no
// state.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/ProcessArgs.hpp"

namespace Kestrel::USBTransitionGuard {

// Codes the host attaches to its own recording events.
namespace Reason {
inline constexpr std::string_view afterFlutterRun = "after_flutter_run";
inline constexpr std::string_view flutterRun = "flutter_run";
inline constexpr std::string_view captureFailed = "capture_failed";
inline constexpr std::string_view nothingRecorded = "nothing_recorded";
inline constexpr std::array<std::string_view, 4> all = {afterFlutterRun, flutterRun, captureFailed, nothingRecorded};
}  // namespace Reason

// The phones (by id) whose recording the host wants to start or to stop.
struct Changes {
  std::set<std::string> start;
  std::set<std::string> stop;
};

struct Plan {
  std::set<std::string> start;  // may start now
  std::set<std::string> stop;   // must stop now
  // Held back, with the ids of the processes that hold each, in list order.
  std::map<std::string, std::vector<std::int32_t>> waiting;
  std::set<std::string> waitingToStop;  // the held changes that are stops
  // The process list was needed and missing; those phones are nowhere else.
  bool unreadable = false;

  bool operator==(const Plan&) const = default;
};

// Each phone of `changes` checked on its own (a phone in both sets may be
// in both results). An unplugged phone always stops, list or not; any other
// change without a process list is withheld.
Plan plan(const Changes& changes, const std::set<std::string>& attached,
          const std::optional<std::vector<ProcessArgs>>& processes, const std::map<std::string, std::string>& names);

// The processes that hold the phone, in list order: a flutter tool whose
// device names it, or an iproxy forwarder that names it (or any iproxy, when
// the phone id is not a device identifier).
std::vector<std::int32_t> holders(std::string_view phoneID, const std::optional<std::string>& phoneName,
                                  const std::vector<ProcessArgs>& processes);

// An iproxy process, or a flutter tool process with a device.
bool isForward(const ProcessArgs& process);

// 24 or 40 hexadecimal digits once normalised.
bool looksLikeUDID(std::string_view text);

// Upper-cased, then only letters and digits kept: ids and names compare in
// this form, whatever dashes and case they were written with.
std::string normalized(std::string_view text);

// The status line shown for a phone, or none when there is nothing to say.
std::optional<std::string> line(std::string_view phoneName, bool recording, bool waiting, bool stopHeld);

}  // namespace Kestrel::USBTransitionGuard
