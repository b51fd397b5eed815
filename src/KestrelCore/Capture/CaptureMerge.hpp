#pragma once
// Folding a phone's answer to a capture request into the ticket the Mac
// built for the circle: the phone knows the app, its screen, the circled
// elements and what happened before; the Mac keeps the ticket's id, date,
// note, pictures and the notes on each circle.

#include <vector>

#include "KestrelProtocol/Model/Mark.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Wire/CaptureResult.hpp"

namespace Kestrel::CaptureMerge {

// `result` as received (it is cleaned here); `appMarks` are the ticket's
// circles in the app's points, in the order of the ticket's marks. A result
// that is not ok leaves the ticket as it is.
Ticket apply(CaptureResult result, Ticket ticket, const std::vector<Mark>& appMarks);

// One mark per index both lists have: the app's geometry, frame and clip
// time with the note typed or spoken on the Mac.
std::vector<Mark> pairUp(const std::vector<Mark>& ticketMarks, const std::vector<Mark>& appMarks);

}  // namespace Kestrel::CaptureMerge
