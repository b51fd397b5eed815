#pragma once
// The capture requests the Mac has sent and not yet settled, each with the
// connection it went to. Only that connection may answer a request, so a
// phone can neither answer for another nor settle what it was never asked.
// The ledger keeps no times: how long to wait is the host's decision, and it
// calls expire() when that wait ends.

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Wire/CaptureResult.hpp"

namespace Kestrel {

class CaptureLedger {
 public:
  // What an incoming answer means.
  class Outcome {
   public:
    enum class Kind { answered, declined, ignored };

    // The asked connection answered with `ok` set; the result as received.
    static Outcome answered(CaptureResult result);
    // The asked connection answered without `ok`; its reason.
    static Outcome declined(std::string message);
    // No open request for that id and connection.
    static Outcome ignored();

    Kind kind() const { return kind_; }
    // The answer of `answered`; null in the other cases.
    const CaptureResult* result() const { return result_ ? &*result_ : nullptr; }
    // The reason of `declined`; null in the other cases.
    const std::string* message() const { return kind_ == Kind::declined ? &message_ : nullptr; }

    bool operator==(const Outcome&) const = default;

   private:
    Outcome() = default;
    Kind kind_ = Kind::ignored;
    std::optional<CaptureResult> result_;
    std::string message_;
  };

  static constexpr std::string_view noReason = "no reason given";

  // Request `id` went to connection `connectionID`; an earlier request with
  // the same id is forgotten.
  void ask(std::string id, std::string connectionID);

  // An answer that came in on `connectionID`. The host passes the id of the
  // authenticated link the reply arrived on, never one read from the message:
  // that id is the whole of the check. An answer settles its request only
  // when it comes from the connection that was asked; anything else is
  // ignored and leaves the ledger as it was.
  Outcome receive(const CaptureResult& result, std::string_view connectionID);

  // Whether request `id` was open; it is not afterwards.
  bool expire(std::string_view id);

  // The requests that were open for a connection that went away, in no
  // defined order; none of them is open afterwards.
  std::vector<std::string> closed(std::string_view connectionID);

  std::size_t count() const { return open_.size(); }

  bool operator==(const CaptureLedger&) const = default;

 private:
  std::map<std::string, std::string, std::less<>> open_;
};

}  // namespace Kestrel
