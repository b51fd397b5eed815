// A phone's own words for why it made no clip, cut to the short reason its
// row shows: always valid, at most 44 characters, and never empty.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Capture/ClipGather.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

KESTREL_FUZZ_TARGET(ClipReason) {
  using namespace Kestrel;
  const std::optional<std::string> reason = ClipGather::shortReason(data);
  const ClipGather::RowStatus status = ClipGather::status(ClipFailure::said(std::string(data)));
  if (status.kind() != ClipGather::RowStatus::Kind::failed) Fuzz::fail("a phone's words did not fail the row");
  if (!reason) {
    if (status.reason() != "Couldn't make the clip") Fuzz::fail("no reason without the stock one");
    return;
  }
  if (reason->empty()) Fuzz::fail("an empty reason");
  if (!UnicodeText::isValidUTF8(*reason)) Fuzz::fail("a reason that is not valid UTF-8");
  if (UnicodeText::graphemeCount(*reason) > 44) Fuzz::fail("a reason over 44 characters");
  if (status.reason() != *reason) Fuzz::fail("the row does not show the reason");
}
