// The ticket tools: dispatch by tool name, the choice of the ticket a call
// is about, and each tool's headers, trailers and sentences around the
// ticket texts.


#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>

#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/MCP/MCPPrompts.hpp"
#include "KestrelProtocol/Support/HomeDirectory.hpp"
#include "KestrelCore/TicketStore/SourcePathPolicy.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Internal/JSONNode.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace kestrel {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

// Every call lists at most this many newest ids, so list_tickets never shows more, and a call
// without an id defaults to the first of them.
constexpr std::int64_t newestLimit = 50;
constexpr std::int64_t defaultListLimit = 10;
constexpr std::int64_t defaultViewTreeLines = 400;
constexpr std::int64_t viewTreeOutlineLines = 2000;
constexpr std::size_t candidatesShown = 5;
constexpr std::size_t dirtyFilesShown = 10;
// Far beyond any real file's line count, and far from overflowing when a
// line number from ticket.json is added to it.
constexpr std::int64_t countCeiling = std::int64_t{1} << 40;
// The highlight line from ticket.json is clamped to this bound, so adding a count of at most
// countCeiling stays far inside int64.
constexpr std::int64_t lineCeiling = std::int64_t{1} << 50;

// Shared texts for the cases where no ticket, no UI tree or no view hierarchy is available.
constexpr std::string_view noTickets = "No tickets yet. Ask the developer to circle something in their app.";
constexpr std::string_view ticketNotFound = "Ticket not found.";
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

// Splits on '\n' only, so a '\r' stays in its piece. There is always at least one piece, and a
// trailing newline yields an empty last one: "a\nb\n" gives "a", "b", "".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Whether `inner` is `outer` or lies inside it, component by component.
bool isWithin(const fs::path& inner, const fs::path& outer) {
  // Comparison is by whole components, so "/a/bc" is not within "/a/b" even though the string
  // starts with it. Empty components of outer come from a trailing separator and are skipped.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

// The project root comes from captured data. One that is the home folder, an
// ancestor of it, or inside its Library folder would open every file there to
// the agent, so such a root allows no reading at all.
bool isTooBroadRoot(std::string_view root, std::string_view home) {
  // An empty root or home, or a root containing a NUL, is treated as too broad, so no source is
  // read.
  if (root.empty() || home.empty() || root.find('\0') != std::string_view::npos) return true;
  std::error_code error;
  // weakly_canonical resolves links and dot segments in the part that exists, so a root spelled
  // through ".." or a link is compared by where it really points. Failure to resolve also refuses.
  const fs::path r = fs::weakly_canonical(fs::path(root), error);
  if (error) return true;
  const fs::path h = fs::weakly_canonical(fs::path(home), error);
  if (error) return true;
  // Home within root means the root is home or one of its ancestors, for example "/". A root under
  // home's Library folder is refused too.
  return isWithin(h, r) || isWithin(r, h / "Library");
}

// The whole text of a project source file, when the rule for source paths
// allows it. The file is opened without following a link swapped in since the
// path was judged, must be a regular file, and may not exceed the size limit.
std::optional<std::string> readSource(const std::string& file, const std::string& root) {
  const std::string home = homeDirectory();
  if (isTooBroadRoot(root, home)) return std::nullopt;
  // An absolute file path is used as given and a relative one is joined to the root. The path
  // policy then decides whether either may be read.
  const std::string path = !file.empty() && file.front() == '/' ? file : (fs::path(root) / file).string();
  const std::optional<std::string> resolved = SourcePathPolicy::resolvedReadablePath(path, root, home);
  if (!resolved) return std::nullopt;

  // Opened without following a link swapped in since the path was judged.
  std::optional<std::string> text = Files::readRegular(*resolved, MCPHandler::sourceSizeLimit, false);
  // Text that is not valid UTF-8 is dropped, so the caller keeps the captured lines instead.
  if (text && !UnicodeText::isValidUTF8(*text)) text.reset();
  return text;
}

// Truncates toward zero: 390.7 gives "390" and -0.5 gives "0". Non-finite values, and values
// beyond what the cast takes, give "?".
std::string wholeNumber(double value) {
  if (!std::isfinite(value) || value <= -9223372036854775809.0 || value >= 9223372036854775808.0) return "?";
  return std::to_string(static_cast<std::int64_t>(std::trunc(value)));
}

// The shortest form that reads back as the same double, with at least one
// fractional digit ("3.0").
std::string scaleText(double value) {
  // Plain to_chars yields the shortest round-trip form; ".0" is added only to finite results
  // without a point or exponent, so 3 gives "3.0", 2.5 stays "2.5" and 1e21 stays "1e+21".
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string text(buffer, written.ptr);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

// Only spaces and tabs are trimmed, and only at the ends. "App: Foo  (12) " gives "App: Foo
// (12)", keeping the inner double space, and an all-blank text gives "".
std::string trimmedSpacesAndTabs(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The callback receives the events optional through the void pointer and fills it with the decoded
// array. Decoding errors propagate as exceptions, which get_timeline turns into "Timeline not
// found.".
std::vector<Event> decodeTimeline(std::string_view text) {
  std::optional<std::vector<Event>> events;
  detail::parseJSON(
      text,
      [](const JSONNode& root, void* out) {
        static_cast<std::optional<std::vector<Event>>*>(out)->emplace(
            coding::decodeValue<std::vector<Event>>(root.element));
      },
      &events);
  return std::move(*events);
}

}  // namespace

// Zero pending clips are passed when no pendingClips callback is set; MCPPrompts decides whether
// that yields a notice.
std::optional<std::string> MCPHandler::clipNotice() const {
  return MCPPrompts::clipWaitingNotice(pendingClips ? pendingClips().size() : 0);
}

nlohmann::json MCPHandler::callTool(const std::string& name, const json& arguments,
                                    const std::optional<std::string>& session) {
  // The suffix is the name without "<toolPrefix_>_". For example, with prefix "abc",
  // "abc_get_code" gives "get_code"; a name without the prefix is used whole.
  const std::string prefix = toolPrefix_ + "_";
  const std::string suffix = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
  // Any std::exception escaping a tool becomes a readable error result with the ticket-not-found
  // text rather than a broken reply.
  try {
    return runTool(name, suffix, arguments, session);
  } catch (const std::exception&) {
    // Every read is guarded where it happens; this keeps any other failure a
    // result the agent reads rather than a broken reply.
    return errorResult(std::string(ticketNotFound));
  }
}

nlohmann::json MCPHandler::runTool(const std::string& name, const std::string& suffix, const json& arguments,
                                   const std::optional<std::string>& session) {
  // The newest ids are listed on every call, live tools included, since both the default id and
  // list_tickets use them.
  const std::vector<std::string> newest = store_.list(newestLimit);
  std::optional<std::string> given = stringArgument(arguments, "id");
  // An empty id string is treated as an omitted one, so it falls back to the newest ticket.
  if (given && given->empty()) given.reset();
  const bool omitted = !given;
  const std::optional<std::string> id = given ? given : newest.empty() ? std::nullopt : std::optional(newest.front());

  const bool isLive = suffix.rfind("live_", 0) == 0;
  // Every tool needs a ticket except list_tickets, anything starting with "live_", and get_device
  // when phones can be listed. Every later *id relies on this check.
  if (suffix != "list_tickets" && !isLive && !id && !(suffix == "get_device" && liveDevices)) {
    std::string text(noTickets);
    if (const auto notice = clipNotice()) text += " " + *notice;
    return errorResult(std::move(text));
  }

  // omitted is passed on so the clip notice is added only when the agent did not name a ticket.
  if (suffix == "latest_ticket" || suffix == "get_ticket") return ticketText(*id, omitted);
  if (suffix == "list_tickets") return listTickets(newest, arguments);
  if (suffix == "get_timeline") {
    std::vector<Event> events;
    try {
      // Reading the file and decoding it both fail into the same "Timeline not found." result.
      events = decodeTimeline(Files::read(*store_.file(*id, "timeline.json")));
    } catch (const std::exception&) {
      return errorResult("Timeline not found.");
    }
    return textResult(joined(timelineLines(events)));
  }
  if (suffix == "get_frame") return frame(*id, arguments);
  if (suffix == "mark_done") {
    const std::optional<std::string> summary = stringArgument(arguments, "summary");
    try {
      // The store is updated first; if that throws, driving is not finished and onMarkDone is not
      // called.
      store_.markDone(*id, summary);
    } catch (const std::exception& failure) {
      return errorResult(std::string("Couldn't mark done: ") + failure.what());
    }
    // Ends driving for this session; a sessionless call uses the empty key, as in liveGate.
    if (access) access->finishDriving(session.value_or(""));
    if (onMarkDone) onMarkDone(*id, summary);
    return textResult("Marked " + *id + " done. The developer sees a 'fixed' receipt.");
  }

  // Only these four suffixes reach liveTool; any other "live_" name passes the ticket check above
  // and ends as an unknown tool.
  static const std::set<std::string, std::less<>> liveTools{"live_snapshot", "live_tap", "live_type", "live_scroll"};
  if (liveTools.count(suffix)) return liveTool(name, suffix, arguments, session);

  std::optional<std::string> connectedPhones;
  // The phone list is built before the ticket is loaded, so get_device without any ticket still
  // answers with the connected phones.
  if (suffix == "get_device" && liveDevices) {
    connectedPhones = liveDevicesText();
    if (!id) return textResult("No tickets yet.\n" + *connectedPhones);
  }

  static const std::set<std::string, std::less<>> loading{"get_console",   "get_network",   "get_marks",   "get_code",
                                                          "get_ui_tree",   "find_elements", "get_element", "element_at",
                                                          "get_view_tree", "get_device"};
  // Unknown names are rejected before any ticket is loaded, so a typo never costs a load.
  if (!loading.count(suffix)) {
    return errorResult("Unknown tool " + name + ".");
  }

  std::optional<Ticket> loaded;
  try {
    loaded = store_.load(*id);
  } catch (const std::exception&) {
    return errorResult(std::string(ticketNotFound));
  }
  const Ticket& ticket = *loaded;

  if (suffix == "get_console") {
    const std::optional<std::string> levelName = stringArgument(arguments, "level");
    // An unknown level name falls back to debug, the same as no level, so every line passes the
    // level test.
    const LogLine::Level minimum = (levelName ? parseLevel(*levelName) : std::nullopt).value_or(LogLine::Level::debug);
    // A missing around_ms turns the window off, while 0 keeps only lines at time 0.
    const std::optional<std::int64_t> window = integerArgument(arguments, "around_ms");
    const std::vector<std::string> lines =
        consoleLines(filterConsole(ticket.console, minimum, window.value_or(0), !window));
    return textResult(lines.empty() ? "No console lines match." : joined(lines));
  }
  if (suffix == "get_network") {
    const std::vector<std::string> lines =
        networkLines(filterNetwork(ticket.network, booleanArgument(arguments, "failed_only").value_or(false)),
                     booleanArgument(arguments, "include_bodies").value_or(false));
    if (lines.empty()) return textResult("No requests match.");
    // The HAR path is appended only when some request matched.
    return textResult(joined(lines) + "\nFull HAR: " + store_.file(*id, "network.har")->string());
  }
  if (suffix == "get_marks") {
    if (ticket.marks.empty()) return textResult("No circles. The developer sent the frame as is.");
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < ticket.marks.size(); ++i) lines.push_back(markLine(i, ticket.marks[i], ticket));
    return textResult(joined(lines));
  }
  if (suffix == "get_code") return codeText(ticket, arguments);
  if (suffix == "get_view_tree") return viewTree(ticket, arguments);
  if (suffix == "get_device") return deviceText(ticket, connectedPhones);

  // The four UI tree tools.
  const std::optional<UISnapshot> snapshot = ticket.snapshot(integerArgument(arguments, "at_ms"));
  // Without a snapshot at the requested time, the four element tools all return the same error.
  if (!snapshot) return errorResult(std::string(noUITree));
  const std::vector<std::string> ids = highlightIDs(ticket.marks, *snapshot);
  // The set drops ids found under more than one mark before rendering.
  return textResult(renderElements(suffix, *snapshot, arguments, std::set<std::string>(ids.begin(), ids.end())));
}

// A summary failure names the id in the error. The folder path is always appended, and the clip
// notice only when the id was omitted.
nlohmann::json MCPHandler::ticketText(const std::string& id, bool omitted) const {
  std::string text;
  try {
    text = store_.summary(id);
  } catch (const std::exception&) {
    return errorResult("Ticket " + id + " not found.");
  }
  text += "\nFolder: " + store_.folder(id).string();
  if (omitted) {
    if (const auto notice = clipNotice()) text += "\n" + *notice;
  }
  return textResult(std::move(text));
}

// The limit is clamped, so a negative one lists nothing and a large one lists all of newest, at
// most newestLimit ids.
nlohmann::json MCPHandler::listTickets(const std::vector<std::string>& newest, const json& arguments) const {
  const std::optional<std::string> notice = clipNotice();
  if (newest.empty()) return textResult("No tickets yet." + (notice ? "\n" + *notice : std::string()));
  const auto limit =
      static_cast<std::size_t>(clampedCount(integerArgument(arguments, "limit").value_or(defaultListLimit)));
  // min keeps the end iterator inside newest when the limit exceeds its size.
  const std::vector<std::string> ids(newest.begin(), newest.begin() + std::min(limit, newest.size()));
  std::string text = joined(listingLines(ids));
  if (notice) text += "\n" + *notice;
  return textResult(std::move(text));
}

// which defaults to "crop". "frame" picks a numbered frame. "crop", "screenshot" and "clean" name
// files in the ticket folder. Any other value finds no image.
nlohmann::json MCPHandler::frame(const std::string& id, const json& arguments) {
  const std::string which = stringArgument(arguments, "which").value_or("crop");
  std::optional<fs::path> image;
  if (which == "frame") {
    const std::vector<TicketStore::FrameFile> frames = store_.frameFiles(id);
    // The default is the last frame's index: 4 frames give 3, and none gives 0, which then matches
    // nothing.
    std::int64_t wanted = std::max<std::int64_t>(static_cast<std::int64_t>(frames.size()) - 1, 0);
    // An explicit index replaces the default, and at_ms below replaces both when a nearest frame
    // exists.
    if (const auto index = integerArgument(arguments, "index")) wanted = *index;
    if (const auto at = integerArgument(arguments, "at_ms")) {
      std::vector<Frame> timed;
      try {
        timed = store_.load(id).attachments.frames;
      } catch (const std::exception&) {
        // An unreadable ticket leaves the frame index's times.
      }
      // A saved ticket keeps its frames as files, so its ticket.json lists
      // none: their times come from the frame index instead.
      const bool fromIndex = timed.empty();
      if (fromIndex) {
        for (const TicketStore::FrameFile& entry : frames) timed.push_back(Frame{entry.t, ImageData{}});
      }
      if (const auto nearest = nearestFrame(timed, *at)) {
        // With times taken from the frame index, the position found is mapped back to that entry's
        // index. With ticket.json frames, the position itself is used as the index.
        wanted = fromIndex ? frames[*nearest].index : static_cast<std::int64_t>(*nearest);
      }
    }
    // An index with no matching file leaves image empty, giving "Image not found.".
    for (const TicketStore::FrameFile& entry : frames) {
      if (entry.index == wanted) {
        image = entry.location;
        break;
      }
    }
  } else if (which == "crop" || which == "screenshot" || which == "clean") {
    // A PNG is preferred when both extensions exist.
    for (const char* extension : {".png", ".jpg"}) {
      const std::optional<fs::path> candidate = store_.file(id, which + extension);
      std::error_code error;
      if (candidate && fs::exists(*candidate, error)) {
        image = candidate;
        break;
      }
    }
  }
  if (!image) return errorResult("Image not found.");
  std::string bytes;
  try {
    bytes = Files::read(*image);
  } catch (const std::exception&) {
    return errorResult("Image not found.");
  }
  // Any extension other than .png is labelled JPEG.
  const char* mime = image->extension() == ".png" ? "image/png" : "image/jpeg";
  // The image comes first, then its path as text, so the agent can also open the file.
  return {{"content", json::array({{{"type", "image"}, {"data", Base64::encode(bytes)}, {"mimeType", mime}},
                                   {{"type", "text"}, {"text", image->string()}}})}};
}

// The captured lines are shown by default. With context_lines and a project root, the source is
// re-read and cut to the highlight line plus or minus that count; when that read fails, the
// captured lines stay.
nlohmann::json MCPHandler::codeText(const Ticket& ticket, const json& arguments) {
  std::vector<std::string> lines;
  const Enrichment* enrichment = ticket.enrichment ? &*ticket.enrichment : nullptr;
  if (enrichment && enrichment->code) {
    const CodeContext& code = *enrichment->code;
    std::vector<std::string> shown = code.lines;
    std::int64_t first = code.startLine;
    const std::optional<std::int64_t> context = integerArgument(arguments, "context_lines");
    if (context && enrichment->projectRoot) {
      if (const auto source = readSource(code.file, *enrichment->projectRoot)) {
        std::vector<std::string> pieces = splitLines(*source);
        // A negative count clamps to 0, which shows only the highlighted line.
        const std::int64_t n = clampedCount(*context);
        // Clamping h keeps h - n and h + n inside int64 for any value from ticket.json.
        const std::int64_t h = std::clamp(code.highlightLine, -lineCeiling, lineCeiling);
        const std::int64_t from = std::max<std::int64_t>(1, h - n);
        const std::int64_t to = std::min(static_cast<std::int64_t>(pieces.size()), h + n);
        if (to >= from) {
          // Source lines are 1-based, so line from is piece from - 1.
          shown.assign(std::make_move_iterator(pieces.begin() + (from - 1)),
                       std::make_move_iterator(pieces.begin() + to));
          first = from;
        }
      }
    }
    // A header line of file and highlighted line precedes the numbered lines.
    lines.push_back(code.file + ":" + std::to_string(code.highlightLine));
    for (std::string& line : codeLines(shown, first, code.highlightLine)) lines.push_back(std::move(line));
  } else if (const std::optional<Target> primary = ticket.primaryTarget(); primary && primary->source) {
    lines.push_back(primary->source->file + ":" + std::to_string(primary->source->line) + " (code not captured)");
  }
  if (enrichment && !enrichment->candidates.empty()) {
    lines.push_back("\nOther likely locations:");
    // At most candidatesShown candidates are listed, in their stored order.
    const std::size_t count = std::min(candidatesShown, enrichment->candidates.size());
    const std::vector<ScoredLocation> firstFew(enrichment->candidates.begin(), enrichment->candidates.begin() + count);
    for (std::string& line : candidateLines(firstFew)) lines.push_back(std::move(line));
  }
  if (enrichment && enrichment->git) {
    const GitInfo& git = *enrichment->git;
    // A missing branch reads "?". At most dirtyFilesShown uncommitted files are named, with no
    // count of the rest.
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
  return textResult(lines.empty() ? "No source location for this ticket." : joined(lines));
}

// Stored view-tree text is preferred. Otherwise an outline of the snapshot is built, capped at
// viewTreeOutlineLines, and either is then cut to the max_lines budget.
nlohmann::json MCPHandler::viewTree(const Ticket& ticket, const json& arguments) {
  std::string text;
  if (ticket.viewTree && !ticket.viewTree->empty()) {
    text = *ticket.viewTree;
  } else {
    const std::optional<UISnapshot> snapshot = ticket.snapshot(std::nullopt);
    if (!snapshot) return errorResult(std::string(noViewTree));
    UISnapshot::OutlineOptions options;
    options.includeHidden = false;
    options.maxLines = viewTreeOutlineLines;
    text = snapshot->outline(options);
  }
  const auto budget =
      static_cast<std::size_t>(clampedCount(integerArgument(arguments, "max_lines").value_or(defaultViewTreeLines)));
  std::vector<std::string> pieces = splitLines(text);
  // Over budget, the text is cut and a trailer states how many lines were left out: 450 lines with
  // a budget of 400 keep 400 and report 50. A budget of 0 leaves only the trailer.
  if (pieces.size() <= budget) return textResult(joined(pieces));
  const std::size_t left = pieces.size() - budget;
  pieces.resize(budget);
  return textResult(joined(pieces) + "\n\u2026 " + std::to_string(left) + " more lines");
}

// Facts are listed in a fixed order, and absent ones are dropped. The screen name is preferred
// over the view controller. Connected phones follow after a blank line.
nlohmann::json MCPHandler::deviceText(const Ticket& ticket, const std::optional<std::string>& connectedPhones) {
  const AppInfo& app = ticket.app;
  const DeviceInfo& device = ticket.device;
  std::optional<std::string> screenLine;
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
  // Width and height are truncated by wholeNumber and the scale goes through scaleText, so 390,
  // 844 and 3 appear as 390, 844 and 3.0.
  const std::vector<std::optional<std::string>> facts{
      trimmedSpacesAndTabs("App: " + app.name + " " + app.version.value_or("") + " (" + app.build.value_or("?") + ") " +
                           app.configuration.value_or("")),
      prefixed("Framework: ", app.framework),
      "Device: " + device.modelLine() + ", " + device.osName + " " + device.osVersion,
      "Screen: " + wholeNumber(device.screen.width) + "\u00D7" + wholeNumber(device.screen.height) + " pt @" +
          scaleText(device.scale) + "x" + (device.orientation ? ", " + *device.orientation : std::string()),
      prefixed("Text size: ", device.textSize),
      device.darkMode ? std::optional(darkModeLine(*device.darkMode)) : std::nullopt,
      prefixed("Locale: ", device.locale),
      prefixed("Network: ", device.network),
      device.lowPower ? std::optional(lowPowerLine(*device.lowPower)) : std::nullopt,
      prefixed("Thermal: ", device.thermalState),
      screenLine,
  };
  std::vector<std::string> lines = presentLines(facts);
  if (connectedPhones) {
    for (std::string& line : blankThen(*connectedPhones)) lines.push_back(std::move(line));
  }
  return textResult(joined(lines));
}

}  // namespace kestrel
