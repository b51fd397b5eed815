#include "KestrelCore/Capture/CaptureMerge.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "KestrelCore/Capture/DeviceCapturePolicy.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::CaptureMerge {
namespace {

Platform mergedPlatform(Platform current, const DeviceInfo& device) {
  if (UnicodeText::lowercased(device.osName).find("android") != std::string::npos) return Platform::android;
  // A helper answered, so the app is one of ours: a ticket that did not know
  // better becomes iOS, while macOS and React Native stay what they are.
  if (current == Platform::android || current == Platform::other) return Platform::ios;
  return current;
}

// The phone's own timeline; the circles the Mac recorded join it unless the
// phone already put its own there.
std::vector<Event> mergedTimeline(std::vector<Event> phone, const std::vector<Event>& mac) {
  const auto isMark = [](const Event& event) { return event.kind == Event::Kind::mark; };
  if (std::none_of(phone.begin(), phone.end(), isMark)) {
    std::copy_if(mac.begin(), mac.end(), std::back_inserter(phone), isMark);
  }
  std::stable_sort(phone.begin(), phone.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
  return phone;
}

}  // namespace

std::vector<Mark> pairUp(const std::vector<Mark>& ticketMarks, const std::vector<Mark>& appMarks) {
  const std::size_t count = std::min(ticketMarks.size(), appMarks.size());
  std::vector<Mark> marks;
  marks.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    Mark mark = appMarks[i];
    mark.note = ticketMarks[i].note;
    marks.push_back(std::move(mark));
  }
  return marks;
}

Ticket apply(CaptureResult result, Ticket ticket, const std::vector<Mark>& appMarks) {
  if (!result.ok) return ticket;
  CaptureResult cleaned = DeviceCapturePolicy::sanitize(std::move(result));

  ticket.mode = CaptureMode::exact;
  if (cleaned.app) ticket.app = std::move(*cleaned.app);
  if (cleaned.device) {
    ticket.platform = mergedPlatform(ticket.platform, *cleaned.device);
    ticket.device = std::move(*cleaned.device);
  }
  if (cleaned.screen) ticket.screen = std::move(cleaned.screen);
  if (appMarks.size() == ticket.marks.size()) ticket.marks = pairUp(ticket.marks, appMarks);

  const bool located =
      std::any_of(cleaned.targets.begin(), cleaned.targets.end(), [](const Target& target) { return target.source.has_value(); });
  if (!cleaned.targets.empty()) {
    std::stable_sort(cleaned.targets.begin(), cleaned.targets.end(),
                     [](const Target& a, const Target& b) { return a.rank < b.rank; });
    ticket.targets = std::move(cleaned.targets);
  }
  // The phone found the element's source itself, so the Mac's guesses from
  // the project index no longer help.
  if (located && ticket.enrichment) ticket.enrichment->candidates.clear();

  if (!cleaned.uiSnapshots.empty()) ticket.uiSnapshots = std::move(cleaned.uiSnapshots);
  if (cleaned.viewTree) ticket.viewTree = std::move(cleaned.viewTree);
  ticket.console = std::move(cleaned.console);
  ticket.network = std::move(cleaned.network);
  ticket.health = std::move(cleaned.health);
  ticket.timeline = mergedTimeline(std::move(cleaned.timeline), ticket.timeline);

  for (auto& [key, value] : cleaned.state) ticket.state.insert_or_assign(key, std::move(value));
  ticket.state.insert_or_assign(std::string(Ticket::captureKey), std::string(Ticket::captureHelper));
  return ticket;
}

}  // namespace Kestrel::CaptureMerge
