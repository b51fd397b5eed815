#pragma once
// One row of the desktop application's ticket list: a flat summary of a saved
// ticket, the short texts the row shows, its fix record and the folded text
// that list search runs over.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// What a ticket's done.json says.
struct TicketFixed {
  std::optional<Date> at;
  std::optional<std::int64_t> seconds;  // how long the fix took
  std::optional<std::string> summary;

  KESTREL_RECORD(TicketFixed)
};

// The one status a row shows. `agent` is the payload of `sent` and `seconds`
// that of `fixed`; the other cases leave both empty.
struct TicketStatus {
  enum class Kind { sent, fixed, sending, waitingReview, saved, copied };

  Kind kind = Kind::saved;
  std::string agent;
  std::optional<std::int64_t> seconds;

  static TicketStatus sent(std::string agent) { return {Kind::sent, std::move(agent), std::nullopt}; }
  static TicketStatus fixed(std::optional<std::int64_t> seconds) { return {Kind::fixed, {}, seconds}; }
  static TicketStatus of(Kind kind) { return {kind, {}, std::nullopt}; }

  bool isFixed() const noexcept { return kind == Kind::fixed; }
  std::string label() const;

  // Equality and hashing only: a status is never stored.
  KESTREL_RECORD(TicketStatus)
};

template <>
struct EnumText<TicketStatus::Kind> {
  static constexpr std::string_view typeName = "TicketStatus";
  static constexpr std::array<std::string_view, 6> raw = {"sent", "fixed", "sending", "waitingReview", "saved",
                                                          "copied"};
};

// "Fixed in 1 s" up to "Fixed in 9 min 59 s", then whole minutes; the
// seconds are rounded half away from zero, and anything not finite or out
// of range is clamped rather than converted.
std::string fixedInText(double seconds);

struct TicketEntry {
  std::string id;
  Date createdAt;
  std::string note;
  std::vector<std::string> markNotes;
  std::int64_t markCount = 0;
  std::optional<std::string> locationFile;
  std::optional<std::int64_t> locationLine;
  std::vector<std::string> otherFiles;
  std::optional<std::string> projectRoot;
  std::string appName;
  std::optional<std::string> appVersion;
  std::optional<std::string> appBuild;
  std::optional<std::string> configuration;
  std::optional<std::string> deviceName;
  std::optional<std::string> deviceModel;
  std::optional<std::string> osName;
  std::optional<std::string> osVersion;
  Platform platform = Platform::other;
  CaptureMode mode = CaptureMode::quick;
  std::optional<std::string> agent;  // absent until delivered
  bool pendingReview = false;
  std::int64_t consoleCount = 0;
  std::int64_t consoleProblems = 0;  // warning level and above
  std::int64_t networkCount = 0;
  std::int64_t networkFailed = 0;  // an error, or a status of 400 or more
  std::optional<std::string> cropFile;
  std::optional<std::string> screenshotFile;
  std::optional<TicketFixed> fixed;
  // Set by the host in memory only (the one source of `sending` and
  // `copied`); never written or read.
  std::optional<TicketStatus> reported;
  std::string searchText;

  // The entry with `searchText` built from its fields; an absent `markCount`
  // counts the mark notes.
  static TicketEntry make(TicketEntry fields, std::optional<std::int64_t> markCount = std::nullopt);
  // Whoever changes fields afterwards calls this again.
  void rebuildSearchText();

  std::optional<std::string> title() const;
  std::optional<std::string> location() const;
  std::optional<std::string> deviceLine() const;
  std::optional<std::string> systemLine() const;
  std::optional<std::string> agentName() const;
  TicketStatus status() const;
  // The status's isFixed, without making the status.
  bool isFixed() const noexcept { return fixed.has_value() || (reported && reported->isFixed()); }

  // Equality compares every field, `reported` and `searchText` included;
  // the JSON form leaves `reported` out.
  KESTREL_RECORD(TicketEntry)
};

}  // namespace Kestrel
