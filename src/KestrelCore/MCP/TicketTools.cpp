// The ticket tools: each tool's headers, trailers and sentences around the
// ticket texts.

#include "KestrelCore/MCP/TicketTools.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "KestrelCore/MCP/ElementTexts.hpp"
#include "KestrelCore/MCP/LiveTools.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/MCP/ToolArguments.hpp"
#include "KestrelCore/MCP/ToolTexts.hpp"
#include "KestrelCore/TicketStore/SourceReader.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/SeparatedText.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::TicketTools {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Tickets listed when the agent gives no "limit".
constexpr std::int64_t defaultListLimit = 10;
// Lines of view tree returned when "max_lines" is absent.
constexpr std::int64_t defaultViewTreeLines = 400;
// Cap on the outline built from a snapshot when the ticket has no stored view tree, so building it
// stays bounded before max_lines trims it.
constexpr std::int64_t viewTreeOutlineLines = 2000;
// Extra likely locations shown after the main code excerpt.
constexpr std::size_t candidatesShown = 5;
// Uncommitted files named on the Git line; any beyond this are dropped without a count.
constexpr std::size_t dirtyFilesShown = 10;
// Far beyond any real file's line count, and far from overflowing when a
// line number from ticket.json is added to it.
constexpr std::int64_t countCeiling = std::int64_t{1} << 40;
// Bound for a highlight line read from ticket.json: clamped to ±2^50, it can have a context of up
// to 2^40 added or subtracted without leaving int64's range.
constexpr std::int64_t lineCeiling = std::int64_t{1} << 50;

constexpr std::string_view noTicketsSentence = "No tickets yet. Ask the developer to circle something in their app.";
constexpr std::string_view noUITree =
    "No UI tree in this ticket. A circle on the Mac's screen has one only when the app runs QUIBO's helper or macOS "
    "Accessibility is allowed for QUIBO and the app shows its elements; otherwise only pixels were captured. Use "
    "quibo_get_frame and quibo_get_code instead.";
constexpr std::string_view noViewTree =
    "No view hierarchy in this ticket. A circle on the Mac's screen has one only when the app runs QUIBO's helper or "
    "Accessibility is allowed for QUIBO; otherwise only pixels were captured. Use quibo_get_frame and quibo_get_code "
    "instead.";

// A count from the agent: negative means none, and huge values are cut to a
// size no list reaches.
std::int64_t clampedCount(std::int64_t value) { return std::clamp<std::int64_t>(value, 0, countCeiling); }

// The whole text of a project source file, when the rule for source paths
// allows it.
std::optional<std::string> readSource(const std::string& file, const std::string& root, const std::string& home) {
  // An absolute path is used as is, and a relative one is joined to the project root.
  // SourceReader::read also gets the root and home, and its empty result means the file is not
  // shown.
  const std::string path = !file.empty() && file.front() == '/' ? file : (fs::path(root) / file).string();
  return SourceReader::read(path, root, home);
}

// Truncates toward zero for display, so 390.7 gives "390". NaN, infinities and values outside
// int64's range print "?" because the cast would be undefined there.
std::string wholeNumber(double value) {
  if (!std::isfinite(value) || value <= -9223372036854775809.0 || value >= 9223372036854775808.0) return "?";
  return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

// The shortest form that reads back as the same double, with at least one
// fractional digit ("3.0").
std::string scaleText(double value) {
  // to_chars with no format gives the shortest round-trip text, and 64 bytes holds any double. 3
  // gives "3", widened to "3.0"; 2.5 stays "2.5"; 1e+20 keeps its exponent; "inf" and "nan" are
  // left bare.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Only spaces and tabs are cut, which removes the gaps left on the App line when version or
// configuration is absent. All-blank input gives an empty string.
std::string trimmedSpacesAndTabs(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

// A missing file and a ticket.json that fails to decode both give nullptr, so callers treat them
// alike.
std::shared_ptr<const Ticket> loadRecord(TicketStore& store, const std::string& id) {
  try {
    return store.loadShared(id);
  } catch (const FileError&) {
  } catch (const DecodingError&) {
  }
  return nullptr;
}

// Error result for tools called before any ticket exists, followed by the handler's clip notice
// when clips wait.
json noTickets(const MCPHandler& handler) {
  std::string text(noTicketsSentence);
  if (const auto notice = handler.clipNotice()) text += " " + *notice;
  return ToolResult::error(std::move(text));
}

// call.id must hold a value. The ticket's folder path follows the summary, and the clip notice is
// added only when call.omitted is set.
json summary(const ToolCall& call) {
  const TicketStore& store = call.handler.store();
  const std::string& id = *call.id;
  std::string text;
  try {
    text = store.summary(id);
  } catch (const FileError&) {
    return ToolResult::error("Ticket " + id + " not found.");
  }
  text += "\nFolder: " + store.folder(id).string();
  if (call.omitted) {
    if (const auto notice = call.handler.clipNotice()) text += "\n" + *notice;
  }
  return ToolResult::text(std::move(text));
}

json list(const ToolCall& call) {
  const std::optional<std::string> notice = call.handler.clipNotice();
  // With no ticket ids the answer is plain text, not an error.
  if (call.newest.empty()) return ToolResult::text("No tickets yet." + (notice ? "\n" + *notice : std::string()));
  // A negative limit clamps to 0 and gives an empty listing; a huge one is cut by clampedCount and
  // then by the number of ids. A limit of 3 over 10 ids keeps the first three of call.newest.
  const auto limit = static_cast<std::size_t>(
      clampedCount(ToolArguments::integer(call.arguments, "limit").value_or(defaultListLimit)));
  const std::vector<std::string> ids(call.newest.begin(), call.newest.begin() + std::min(limit, call.newest.size()));
  std::string text = TextLines::joined(call.handler.listingLines(ids));
  if (notice) text += "\n" + *notice;
  return ToolResult::text(std::move(text));
}

json console(const ToolCall& call) {
  const std::optional<std::string> levelName = ToolArguments::string(call.arguments, "level");
  // A missing or unrecognised level name falls back to Level::debug.
  const LogLine::Level minimum =
      (levelName ? ConsoleTexts::parseLevel(*levelName) : std::nullopt).value_or(LogLine::Level::debug);
  const std::optional<std::int64_t> window = ToolArguments::integer(call.arguments, "around_ms");
  const std::vector<std::string> lines =
      ConsoleTexts::lines(ConsoleTexts::filter(call.ticket->console, minimum, window.value_or(0), !window));
  return ToolResult::text(lines.empty() ? "No console lines match." : TextLines::joined(lines));
}

json network(const ToolCall& call) {
  const std::vector<std::string> lines = NetworkTexts::lines(
      NetworkTexts::filter(call.ticket->network, ToolArguments::boolean(call.arguments, "failed_only").value_or(false)),
      ToolArguments::boolean(call.arguments, "include_bodies").value_or(false));
  if (lines.empty()) return ToolResult::text("No requests match.");
  // The trailing path points at the full HAR file in the ticket folder, for detail the summary
  // lines leave out.
  return ToolResult::text(TextLines::joined(lines) + "\nFull HAR: " +
                          call.handler.store().file(*call.id, "network.har")->string());
}

json timeline(const ToolCall& call) {
  std::vector<Event> events;
  try {
    const TicketStore& store = call.handler.store();
    // timeline.json is read and decoded on each call, and a missing file and bad JSON give the
    // same error.
    events = KestrelJSON::decoder().decode<std::vector<Event>>(store.readFile(*store.file(*call.id, "timeline.json")));
  } catch (const FileError&) {
    return ToolResult::error("Timeline not found.");
  } catch (const DecodingError&) {
    return ToolResult::error("Timeline not found.");
  }
  return ToolResult::text(TextLines::joined(TimelineTexts::lines(events)));
}

json frame(const ToolCall& call) {
  TicketStore& store = call.handler.store();
  const std::string& id = *call.id;
  const json& arguments = call.arguments;
  const std::string which = ToolArguments::string(arguments, "which").value_or("crop");
  std::optional<fs::path> image;
  // In frame mode the default is one less than the frame count, or 0 with no frames. An explicit
  // index replaces it, and at_ms replaces both whenever some frame time exists.
  if (which == "frame") {
    const std::vector<TicketStore::FrameFile> frames = store.frameFiles(id);
    std::int64_t wanted = std::max<std::int64_t>(static_cast<std::int64_t>(frames.size()) - 1, 0);
    if (const auto index = ToolArguments::integer(arguments, "index")) wanted = *index;
    if (const auto at = ToolArguments::integer(arguments, "at_ms")) {
      // An unreadable ticket leaves the frame index's times.
      const std::shared_ptr<const Ticket> ticket = loadRecord(store, id);
      // A saved ticket keeps its frames as files, so its ticket.json lists
      // none: their times come from the frame index instead.
      const bool fromIndex = !ticket || ticket->attachments.frames.empty();
      std::vector<Frame> indexTimes;
      if (fromIndex) {
        for (const TicketStore::FrameFile& entry : frames) indexTimes.push_back(Frame{entry.t, ImageData{}});
      }
      // A position in indexTimes maps back to that entry's frame index, while a position in the
      // ticket's own frames is used directly as the wanted index.
      if (const auto nearest = nearestFrame(fromIndex ? indexTimes : ticket->attachments.frames, *at)) {
        wanted = fromIndex ? frames[*nearest].index : static_cast<std::int64_t>(*nearest);
      }
    }
    // Frames are matched by their index field. An index with no file leaves image empty, and the
    // call then fails with "Image not found."
    for (const TicketStore::FrameFile& entry : frames) {
      if (entry.index == wanted) {
        image = entry.location;
        break;
      }
    }
  } else if (which == "crop" || which == "screenshot" || which == "clean") {
    // The first of the two names that reads, as the save wrote one of them.
    for (const char* extension : {".png", ".jpg"}) {
      const std::optional<fs::path> candidate = store.file(id, which + extension);
      std::error_code error;
      // symlink_status sees a link even when its target is gone, and the error_code form keeps a
      // failed check from throwing. A not_found type moves on to ".jpg".
      if (candidate && fs::symlink_status(*candidate, error).type() != fs::file_type::not_found) {
        image = candidate;
        break;
      }
    }
  }
  if (!image) return ToolResult::error("Image not found.");
  std::string bytes;
  try {
    bytes = store.readFile(*image);
  } catch (const FileError&) {
    return ToolResult::error("Image not found.");
  }
  // Any extension other than ".png" is labelled image/jpeg.
  const char* mime = image->extension() == ".png" ? "image/png" : "image/jpeg";
  // Two content items: the image as base64, then its path as text so the agent can open the file
  // itself.
  return {{"content", json::array({{{"type", "image"}, {"data", Base64::encode(bytes)}, {"mimeType", mime}},
                                   {{"type", "text"}, {"text", image->string()}}})}};
}

json marks(const ToolCall& call) {
  const Ticket& ticket = *call.ticket;
  if (ticket.marks.empty()) return ToolResult::text("No circles. The developer sent the frame as is.");
  std::vector<std::string> lines;
  // Each circle is described from its position i and the whole ticket.
  for (std::size_t i = 0; i < ticket.marks.size(); ++i) lines.push_back(MarkTexts::line(i, ticket.marks[i], ticket));
  return ToolResult::text(TextLines::joined(lines));
}

json code(const ToolCall& call) {
  const Ticket& ticket = *call.ticket;
  const json& arguments = call.arguments;
  std::vector<std::string> lines;
  const Enrichment* enrichment = ticket.enrichment ? &*ticket.enrichment : nullptr;
  if (enrichment && enrichment->code) {
    const CodeContext& code = *enrichment->code;
    std::vector<std::string> shown = code.lines;
    // The captured lines and their start line are shown by default. context_lines re-reads the
    // source file to widen the window, and only when the enrichment has a project root.
    std::int64_t first = code.startLine;
    const std::optional<std::int64_t> context = ToolArguments::integer(arguments, "context_lines");
    if (context && enrichment->projectRoot) {
      if (const auto source = readSource(code.file, *enrichment->projectRoot, call.handler.setup().home.string())) {
        std::vector<std::string> pieces = SeparatedText::pieces(*source, '\n');
        const std::int64_t n = clampedCount(*context);
        const std::int64_t h = std::clamp(code.highlightLine, -lineCeiling, lineCeiling);
        const std::int64_t from = std::max<std::int64_t>(1, h - n);
        const std::int64_t to = std::min(static_cast<std::int64_t>(pieces.size()), h + n);
        if (to >= from) {
          shown.assign(std::make_move_iterator(pieces.begin() + (from - 1)),
                       std::make_move_iterator(pieces.begin() + to));
          first = from;
        }
      }
    }
    // The header names the highlighted line, even when a widened window begins elsewhere.
    lines.push_back(code.file + ":" + std::to_string(code.highlightLine));
    for (std::string& line : CodeTexts::lines(shown, first, code.highlightLine)) lines.push_back(std::move(line));
  } else if (const std::optional<Target> primary = ticket.primaryTarget(); primary && primary->source) {
    lines.push_back(primary->source->file + ":" + std::to_string(primary->source->line) + " (code not captured)");
  }
  if (enrichment && !enrichment->candidates.empty()) {
    lines.push_back("\nOther likely locations:");
    // At most five candidates, in their stored order.
    const std::size_t count = std::min(candidatesShown, enrichment->candidates.size());
    const std::vector<ScoredLocation> firstFew(enrichment->candidates.begin(), enrichment->candidates.begin() + count);
    for (std::string& line : CodeTexts::candidateLines(firstFew)) lines.push_back(std::move(line));
  }
  if (enrichment && enrichment->git) {
    const GitInfo& git = *enrichment->git;
    // A missing branch reads as "?", and the last commit is added only when recorded.
    std::string line = "\nGit: " + git.branch.value_or("?");
    if (git.lastCommit) line += " @ " + *git.lastCommit;
    if (!git.dirtyFiles.empty()) {
      line += ", uncommitted: ";
      for (std::size_t i = 0; i < git.dirtyFiles.size() && i < dirtyFilesShown; ++i) {
        if (i > 0) line += ", ";
        line += git.dirtyFiles[i];
      }
    }
    lines.push_back(std::move(line));
  }
  return ToolResult::text(lines.empty() ? "No source location for this ticket." : TextLines::joined(lines));
}

json elements(const ToolCall& call) {
  // at_ms picks the nearest snapshot, and the ids of elements under the circles are passed as a
  // set so the renderer can highlight them.
  const UISnapshot* snapshot = call.ticket->nearestSnapshot(ToolArguments::integer(call.arguments, "at_ms"));
  if (snapshot == nullptr) return ToolResult::error(std::string(noUITree));
  const std::vector<std::string> ids = ElementTexts::highlightIDs(call.ticket->marks, *snapshot);
  return ToolResult::text(ElementTexts::render(call.suffix, *snapshot, call.arguments,
                                               std::set<std::string>(ids.begin(), ids.end())));
}

json viewTree(const ToolCall& call) {
  const Ticket& ticket = *call.ticket;
  const json& arguments = call.arguments;
  // The ticket's own text is read in place; only an outline is made here.
  std::string outline;
  std::string_view text;
  // A stored, non-empty view tree is used first. Otherwise the nearest snapshot is outlined
  // without hidden elements, capped at 2000 lines.
  if (ticket.viewTree && !ticket.viewTree->empty()) {
    text = *ticket.viewTree;
  } else {
    const UISnapshot* snapshot = ticket.nearestSnapshot(std::nullopt);
    if (snapshot == nullptr) return ToolResult::error(std::string(noViewTree));
    UISnapshot::OutlineOptions options;
    options.includeHidden = false;
    options.maxLines = viewTreeOutlineLines;
    outline = snapshot->outline(options);
    text = outline;
  }
  const auto budget = static_cast<std::size_t>(
      clampedCount(ToolArguments::integer(arguments, "max_lines").value_or(defaultViewTreeLines)));
  // The first `budget` lines end where the next one begins, less its line feed.
  std::size_t lines = 1;
  std::size_t end = std::string_view::npos;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (lines++ == budget) end = at;
  }
  if (lines <= budget) return ToolResult::text(std::string(text));
  // Budget 0 never sets end, because lines starts at 1; it is taken apart so that only the count
  // of hidden lines is returned.
  const std::string_view shown = budget == 0 ? std::string_view() : text.substr(0, end);
  return ToolResult::text(std::string(shown) + "\n\u2026 " + std::to_string(lines - budget) + " more lines");
}

json deviceFacts(const ToolCall& call) {
  const MCPHandler& handler = call.handler;
  std::optional<std::string> connectedPhones;
  // With live devices enabled, the connected phones are listed even when no ticket exists yet.
  if (handler.setup().liveDevices) {
    connectedPhones = LiveTools::devicesText(handler);
    if (!call.id) return ToolResult::text("No tickets yet.\n" + *connectedPhones);
  }
  if (!call.id) return noTickets(handler);
  const std::shared_ptr<const Ticket> loaded = loadRecord(handler.store(), *call.id);
  // Here an unreadable ticket is an error, since every line below comes from its record.
  if (!loaded) return ToolResult::error(std::string(ticketNotFound));
  const Ticket& ticket = *loaded;
  const AppInfo& app = ticket.app;
  const DeviceInfo& device = ticket.device;
  std::optional<std::string> screenLine;
  // The screen name is preferred to the view controller name; with neither, there is no screen
  // line.
  if (ticket.screen) {
    if (ticket.screen->name) {
      screenLine = "Screen: " + *ticket.screen->name;
    } else if (ticket.screen->viewController) {
      screenLine = "Screen: " + *ticket.screen->viewController;
    }
  }
  const auto prefixed = [](const char* prefix, const std::optional<std::string>& value) {
    return value ? std::optional<std::string>(prefix + *value) : std::nullopt;
  };
  // Each fact is optional, and DeviceTexts::presentLines keeps those that are set. Absent version
  // and configuration print as blanks and an absent build as "?"; a 390×844 screen at scale 3
  // reads "Screen: 390×844 pt @3.0x".
  const std::vector<std::optional<std::string>> facts{
      trimmedSpacesAndTabs("App: " + app.name + " " + app.version.value_or("") + " (" + app.build.value_or("?") + ") " +
                           app.configuration.value_or("")),
      prefixed("Framework: ", app.framework),
      "Device: " + device.modelLine() + ", " + device.osName + " " + device.osVersion,
      "Screen: " + wholeNumber(device.screen.width) + "\u00D7" + wholeNumber(device.screen.height) + " pt @" +
          scaleText(device.scale) + "x" + (device.orientation ? ", " + *device.orientation : std::string()),
      prefixed("Text size: ", device.textSize),
      device.darkMode ? std::optional(DeviceTexts::darkModeLine(*device.darkMode)) : std::nullopt,
      prefixed("Locale: ", device.locale),
      prefixed("Network: ", device.network),
      device.lowPower ? std::optional(DeviceTexts::lowPowerLine(*device.lowPower)) : std::nullopt,
      prefixed("Thermal: ", device.thermalState),
      screenLine,
  };
  std::vector<std::string> lines = DeviceTexts::presentLines(facts);
  if (connectedPhones) {
    for (std::string& line : DeviceTexts::blankThen(*connectedPhones)) lines.push_back(std::move(line));
  }
  return ToolResult::text(TextLines::joined(lines));
}

json markDone(const ToolCall& call) {
  const std::string& id = *call.id;
  const std::optional<std::string> summary = ToolArguments::string(call.arguments, "summary");
  try {
    call.handler.store().markDone(id, summary);
  } catch (const FileError& failure) {
    return ToolResult::error(std::string("Couldn't mark done: ") + failure.what());
  } catch (const EncodingError& failure) {
    return ToolResult::error(std::string("Couldn't mark done: ") + failure.what());
  }
  const MCPHandler::Setup& setup = call.handler.setup();
  // These run only after the store has recorded the ticket as done. A throw returns early, so no
  // driving is finished and onMarkDone is not called; a missing session is passed as an empty
  // string.
  if (setup.access) setup.access->finishDriving(call.session.value_or(""));
  if (setup.onMarkDone) setup.onMarkDone(id, summary);
  return ToolResult::text("Marked " + id + " done. The developer sees a 'fixed' receipt.");
}

std::optional<std::size_t> nearestFrame(const std::vector<Frame>& frames, std::int64_t time) {
  // |t - time| fits in 64 unsigned bits for any two 64-bit times.
  const auto distance = [time](std::int64_t t) {
    return t >= time ? static_cast<std::uint64_t>(t) - static_cast<std::uint64_t>(time)
                     : static_cast<std::uint64_t>(time) - static_cast<std::uint64_t>(t);
  };
  std::optional<std::size_t> best;
  std::uint64_t bestDistance = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::uint64_t d = distance(frames[i].t);
    // Strict < keeps the earliest frame on a tie: times 100 and 300 with target 200 pick index 0.
    // An empty vector gives nullopt.
    if (!best || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace Kestrel::TicketTools
