// A phone's answer to a capture request, from the bytes to the merged
// ticket: whatever decodes is cleaned within its limits, cleaning it again
// changes nothing, and merging it never fails.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Capture/CaptureLedger.hpp"
#include "KestrelCore/Capture/CaptureMerge.hpp"
#include "KestrelCore/Capture/DeviceCapturePolicy.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace {

using namespace Kestrel;

// A single-line text cleaned to `max` characters: valid, with no control
// character, and at most one "…" beyond the limit.
void checkCaptureText(std::string_view text, std::size_t max) {
  // Each cleaned text must be valid UTF-8, whatever bytes the phone sent.
  if (!UnicodeText::isValidUTF8(text)) Fuzz::fail("a cleaned text is not valid UTF-8");
  for (const char c : text) {
    // Only bytes below 0x20 count here, so a line feed, tab or NUL kept anywhere fails the check.
    if (static_cast<unsigned char>(c) < 0x20) Fuzz::fail("a cleaned text kept a control character");
  }
  // The limit is `max + 1` to leave room for the one "…" grapheme cleaning may append after
  // cutting at `max`.
  if (UnicodeText::graphemeCount(text) > max + 1) Fuzz::fail("a cleaned text is over its limit");
}

// An absent text passes; only a present one is checked.
void checkOptionalCaptureText(const std::optional<std::string>& text, std::size_t max) {
  if (text) checkCaptureText(*text, max);
}

// Walks the tree with an explicit stack rather than recursion, so a deeply nested reply cannot
// exhaust the call stack; visiting order does not matter because every node gets the same checks.
void checkCaptureNodes(const UINode& root) {
  std::vector<const UINode*> stack{&root};
  while (!stack.empty()) {
    const UINode* node = stack.back();
    stack.pop_back();
    checkCaptureText(node->type, DeviceCapturePolicy::maxNodeTypeChars);
    checkOptionalCaptureText(node->label, DeviceCapturePolicy::maxNodeText);
    checkOptionalCaptureText(node->text, DeviceCapturePolicy::maxNodeText);
    for (const auto& [key, value] : node->props) {
      checkCaptureText(key, DeviceCapturePolicy::maxPropKeyChars);
      checkCaptureText(value, DeviceCapturePolicy::maxNodeText);
    }
    for (const UINode& child : node->children) stack.push_back(&child);
  }
}

}  // namespace

KESTREL_FUZZ_TARGET(CaptureReply) {
  CaptureResult reply;
  try {
    // Bytes that do not decode as a capture result are simply skipped, not a failure.
    reply = KestrelJSON::decoder().decode<CaptureResult>(data);
  } catch (const DecodingError&) {
    return;
  }

  CaptureLedger ledger;
  // The request is registered under the reply's own id on "link" first, so `receive` finds a
  // matching open request and must close it.
  ledger.ask(reply.id, "link");
  const CaptureLedger::Outcome outcome = ledger.receive(reply, "link");
  if (ledger.count() != 0) Fuzz::fail("the asked connection's answer left its request open");
  // The outcome is `answered` exactly when the reply says ok, and something else otherwise.
  if ((outcome.kind() == CaptureLedger::Outcome::Kind::answered) != reply.ok) Fuzz::fail("the outcome misread ok");

  const CaptureResult cleaned = DeviceCapturePolicy::sanitize(reply);
  if (cleaned.uiSnapshots.size() > DeviceCapturePolicy::maxSnapshots) Fuzz::fail("too many snapshots survived");
  if (cleaned.id != reply.id || cleaned.ok != reply.ok) Fuzz::fail("the id or ok changed");
  checkOptionalCaptureText(cleaned.message, DeviceCapturePolicy::maxMessageChars);
  if (cleaned.app) checkCaptureText(cleaned.app->name, DeviceCapturePolicy::maxAppNameChars);
  if (cleaned.device) {
    checkCaptureText(cleaned.device->model, DeviceCapturePolicy::maxModelChars);
    // The limit is the text's own byte size, which a valid text's grapheme count never exceeds, so
    // only validity and control characters are checked for the OS name.
    checkCaptureText(cleaned.device->osName, cleaned.device->osName.size());
  }
  if (cleaned.screen) checkOptionalCaptureText(cleaned.screen->route, DeviceCapturePolicy::maxRouteChars);
  for (const UISnapshot& snapshot : cleaned.uiSnapshots) checkCaptureNodes(snapshot.root);
  // Cleaning must be idempotent: a cleaned answer is already within every limit.
  if (!(DeviceCapturePolicy::sanitize(cleaned) == cleaned)) Fuzz::fail("cleaning twice changed the answer");

  Ticket ticket;
  ticket.id = "20250304-050607-K7QZ";
  ticket.marks = {Mark::make({{1, 1}, {2, 2}}, std::nullopt, std::nullopt, "note")};
  ticket.timeline = {{3, Event::Kind::mark, "circle", {}}};
  // The raw reply is merged, not the cleaned one, so merging is exercised on unfiltered input too.
  const Ticket merged = CaptureMerge::apply(reply, ticket, {Mark::make({{5, 5}})});
  if (!reply.ok) {
    if (!(merged == ticket)) Fuzz::fail("a failed answer changed the ticket");
    return;
  }
  const auto capture = merged.state.find(std::string(Ticket::captureKey));
  if (capture == merged.state.end() || capture->second != Ticket::captureHelper) Fuzz::fail("capture is not helper");
  // Whatever circle is passed in, the merged ticket holds exactly one mark, and it keeps the
  // existing mark's note.
  if (merged.marks.size() != 1 || merged.marks[0].note != "note") Fuzz::fail("the circle lost its note");
  // Timeline times must be non-decreasing after the merge, starting from the mark event at t = 3.
  for (std::size_t i = 1; i < merged.timeline.size(); ++i) {
    if (merged.timeline[i - 1].t > merged.timeline[i].t) Fuzz::fail("the merged timeline is out of order");
  }
}
