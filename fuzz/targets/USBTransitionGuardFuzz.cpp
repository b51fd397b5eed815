// Argument vectors of other processes, as the recording guard reads them to
// find flutter tools and iproxy forwarders: the first line names the phone
// (id, then an optional name after a tab), every further line is one
// process whose arguments are separated by NUL bytes. Any input gives a
// plan; a phone is held exactly when it waits, and a held phone is never
// started or stopped.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Capture/USBTransitionGuard.hpp"
#include "KestrelCore/Process/ProcListing.hpp"

KESTREL_FUZZ_TARGET(USBTransitionGuard) {
  using namespace Kestrel;
  const std::size_t firstLine = std::min(data.find('\n'), data.size());
  const std::string_view phone = data.substr(0, firstLine);
  const std::size_t tab = phone.find('\t');
  const std::string id(phone.substr(0, tab));
  std::map<std::string, std::string> names;
  if (tab != std::string_view::npos) names[id] = std::string(phone.substr(tab + 1));

  std::vector<ProcessArgs> processes;
  std::size_t at = firstLine + 1;
  while (at < data.size()) {
    const std::size_t end = std::min(data.find('\n', at), data.size());
    processes.push_back(ProcessArgs{static_cast<std::int32_t>(processes.size() + 1),
                                    ProcListing::splitArguments(data.substr(at, end - at))});
    at = end + 1;
  }
  for (const ProcessArgs& process : processes) (void)USBTransitionGuard::isForward(process);

  const USBTransitionGuard::Plan started = USBTransitionGuard::plan({{id}, {}}, {id}, processes, names);
  const USBTransitionGuard::Plan stopped = USBTransitionGuard::plan({{}, {id}}, {id}, processes, names);
  const bool held = started.waiting.contains(id);
  if (held != stopped.waiting.contains(id)) Fuzz::fail("a start and a stop disagree on the holders");
  if (held == started.start.contains(id) || held == stopped.stop.contains(id)) Fuzz::fail("a held phone changes");
  if (held != stopped.waitingToStop.contains(id)) Fuzz::fail("a held stop is not marked");
  if (started.unreadable || stopped.unreadable) Fuzz::fail("a list that was read is unreadable");
}
