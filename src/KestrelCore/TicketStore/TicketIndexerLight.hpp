#pragma once
// One ticket folder as its list row. ticket.json is read through a light
// view that names only the keys a row needs: the rest of the document is
// checked to be well-formed JSON but never turned into records, so a ticket
// with large UI snapshots costs little more than a small one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/TicketStore/TicketEntry.hpp"
#include "KestrelProtocol/Model/LogLine.hpp"
#include "KestrelProtocol/Model/SourceLocation.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel::TicketIndexer {

// The keys of ticket.json a list row reads, every one optional. A value of
// the wrong JSON type fails the whole view, as does a "source" without its
// "file" or "line".
struct Light {
  struct NoteBody {
    std::optional<std::string> text;
    KESTREL_RECORD(NoteBody)
  };
  struct App {
    std::optional<std::string> name, version, build, configuration;
    KESTREL_RECORD(App)
  };
  struct Device {
    std::optional<std::string> name, model, osName, osVersion;
    KESTREL_RECORD(Device)
  };
  struct Mark {
    std::optional<std::string> note;
    KESTREL_RECORD(Mark)
  };
  struct Target {
    std::optional<std::int64_t> rank;
    std::optional<SourceLocation> source;
    KESTREL_RECORD(Target)
  };
  struct Line {
    std::optional<LogLine::Level> level;
    KESTREL_RECORD(Line)
  };
  struct Request {
    std::optional<std::int64_t> status;
    std::optional<std::string> error;
    KESTREL_RECORD(Request)
  };
  struct Candidate {
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    KESTREL_RECORD(Candidate)
  };
  struct Code {
    std::optional<std::string> file;
    KESTREL_RECORD(Code)
  };
  struct Enrichment {
    std::optional<std::string> projectRoot, deliveredTo;
    std::optional<std::vector<Candidate>> candidates;
    std::optional<Code> code;
    KESTREL_RECORD(Enrichment)
  };

  std::optional<Date> createdAt;
  std::optional<CaptureMode> mode;
  std::optional<Platform> platform;
  std::optional<NoteBody> note;
  std::optional<App> app;
  std::optional<Device> device;
  std::optional<std::vector<Mark>> marks;
  std::optional<std::vector<Target>> targets;
  std::optional<std::vector<Line>> console;
  std::optional<std::vector<Request>> network;
  std::optional<Enrichment> enrichment;
  std::optional<bool> pendingReview;

  KESTREL_RECORD(Light)
};

// The largest ticket.json read; the store never writes one this large.
inline constexpr std::size_t maxTicketJSONBytes = std::size_t{256} << 20;

// The app name that marks a ticket whose ticket.json could not be read.
inline constexpr std::string_view unreadableAppName = "Unreadable ticket";

// 0001-01-01T00:00:00Z: earlier than any ticket, and still a date every
// writer can write.
inline constexpr Date distantPast = Date::fromMicroseconds(-62135596800 * std::int64_t{1'000'000});

// The row of the ticket folder `folder` named `id`. Never fails: a
// ticket.json that is missing, too large, not a regular file or not a
// readable light view gives the "Unreadable ticket" row.
TicketEntry parse(const std::filesystem::path& folder, const std::string& id);
// The row made from ticket.json text already read, search text included;
// absent when the text is not a readable light view. Image names are left to
// the caller.
std::optional<TicketEntry> entryFromText(std::string_view text, const std::string& id);
// The moment written into a ticket id ("20250304-050607-K7QZ" is
// 2025-03-04 05:06:07 UTC); absent for any other shape or an impossible date.
std::optional<Date> dateFromID(std::string_view id);

}  // namespace Kestrel::TicketIndexer
