/*
 * Tests the ticket tools behind the MCP handler: listing, get_ticket, console, network, timeline,
 * marks, frames, source code, view tree, device and mark_done. Each test saves sample tickets
 * through MCPHarness into a temporary home, then checks tool text and the error flag. rebuild
 * swaps in callbacks such as pendingClips and onMarkDone. Many cases pass wrong argument types or
 * extreme integers to show that such values are ignored or clamped rather than failing.
 * GetCodeTest adds a project folder so get_code's file reading, and its refusals, can be checked.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>

#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/MCP/TicketTools.hpp"
#include "KestrelCore/MCP/ToolTexts.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/MCPHarness.hpp"

namespace Kestrel::TicketToolsTests {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;
using TestSupport::MCPHarness;
using TestSupport::sampleTicket;
using TestSupport::toolFailed;
using TestSupport::toolText;

// The failure text that ticket-reading tools return when the store is empty.
constexpr const char* noTickets = "No tickets yet. Ask the developer to circle something in their app.";

// Creates parent folders and overwrites the file with the exact bytes; used to plant or corrupt
// files next to what the store wrote.
void writeFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class TicketToolsTest : public ::testing::Test {
 protected:
  MCPHarness mcp_{"kestrel-tools"};
  // These two members rely on being declared after mcp_, which is already built when they are
  // initialized.
  const fs::path home_ = mcp_.home();
  const fs::path root_ = mcp_.tickets();
};

TEST_F(TicketToolsTest, WithoutTicketsOnlyTheListAndLiveToolsAnswerOtherwise) {
  struct Case {
    std::string name;
    std::string text;
    bool error;
  };
  // With no tickets only the listing succeeds; every other tool, even an unknown name, fails with
  // noTickets. Live tools answer their own text first: a known one reports live control off, an
  // unknown one is an unknown tool.
  const Case cases[] = {
      {"quibo_list_tickets", "No tickets yet.", false},
      {"get_ticket", noTickets, true},
      {"quibo_get_console", noTickets, true},
      {"nope", noTickets, true},
      {"quibo_get_device", noTickets, true},
      {"quibo_live_tap",
       "Live control is off. The developer can allow it in QUIBO \u203A Settings \u203A Agents \u203A Let agents "
       "control the app.",
       true},
      {"quibo_live_other", "Unknown tool quibo_live_other.", true},
  };
  for (const Case& c : cases) {
    const json result = mcp_.call(c.name);
    EXPECT_EQ(toolText(result), c.text) << c.name;
    EXPECT_EQ(toolFailed(result), c.error) << c.name;
  }
  // One pending clip adds a sentence after the no-tickets texts, after a newline for the list and
  // after a space for other tools.
  mcp_.rebuild({.pendingClips = [] { return std::vector<Date>{Date::now()}; }});
  EXPECT_EQ(toolText(mcp_.call("list_tickets")).rfind("No tickets yet.\n", 0), 0u);
  EXPECT_EQ(toolText(mcp_.call("get_marks")).rfind(std::string(noTickets) + " ", 0), 0u);
}

TEST_F(TicketToolsTest, GetTicketAnswersTheSummaryAndFolder) {
  mcp_.save(sampleTicket("01A"));
  mcp_.save(sampleTicket("01B"));
  // get_ticket answers with the summary, then "Folder: " and the ticket's folder path.
  const std::string newest = mcp_.store().summary("01B") + "\nFolder: " + mcp_.store().folder("01B").string();
  EXPECT_EQ(toolText(mcp_.call("quibo_latest_ticket")), newest);
  // An empty id and a non-string id both fall back to the newest ticket, 01B.
  EXPECT_EQ(toolText(mcp_.call("get_ticket", {{"id", ""}})), newest);
  EXPECT_EQ(toolText(mcp_.call("get_ticket", {{"id", 7}})), newest);
  EXPECT_EQ(toolText(mcp_.call("get_ticket", {{"id", "01A"}})),
            mcp_.store().summary("01A") + "\nFolder: " + mcp_.store().folder("01A").string());
  const json missing = mcp_.call("get_ticket", {{"id", "../zz"}});
  EXPECT_TRUE(toolFailed(missing));
  // The failure echoes the id exactly as given, path characters included.
  EXPECT_EQ(toolText(missing), "Ticket ../zz not found.");
  // Other tools report a missing ticket without naming the id.
  EXPECT_EQ(toolText(mcp_.call("get_console", {{"id", "zz"}})), "Ticket not found.");
  EXPECT_EQ(toolText(mcp_.call("nope")), "Unknown tool nope.");

  // The clip sentence follows only when the id was left out.
  mcp_.rebuild({.pendingClips = [] { return std::vector<Date>{Date::now()}; }});
  // With a clip waiting and no id the text gains the clip sentence; naming the id keeps it
  // unchanged.
  EXPECT_NE(toolText(mcp_.call("get_ticket")), newest);
  EXPECT_EQ(toolText(mcp_.call("get_ticket", {{"id", "01B"}})), newest);
}

TEST_F(TicketToolsTest, ListTicketsFormatsLinesAndReadsLimitAsAnInteger) {
  Ticket placed = sampleTicket("01A", "first");
  // A target with a source location shows in the list as file name and line.
  placed.targets.push_back(Target{});
  placed.targets[0].source = SourceLocation{"App/Views/Pay.swift", 42, std::nullopt};
  mcp_.save(placed);
  Ticket guessed = sampleTicket("01B", "two\nlines");
  guessed.enrichment = Enrichment{};
  // A location that comes only from enrichment candidates is shown with a trailing "?".
  guessed.enrichment->candidates.push_back(ScoredLocation{"/p/Cart.swift", 7, 0.5, std::nullopt});
  mcp_.save(guessed);
  mcp_.save(sampleTicket("01C", "third"));
  // A done ticket shows "done"; a ticket with no location shows "unresolved".
  mcp_.store().markDone("01C", std::nullopt);
  // A folder with no ticket.json lists as unreadable instead of being skipped.
  fs::create_directories(root_ / "01D");

  // Newest first in id order. Each line holds id, state, location and the quoted note, and a
  // newline inside a note is kept.
  const std::string all =
      "01D  (unreadable)\n"
      "01C  done   unresolved  \"third\"\n"
      "01B  open   Cart.swift:7?  \"two\nlines\"\n"
      "01A  open   Pay.swift:42  \"first\"";
  struct Case {
    json limit;
    std::string text;
  };
  // Only an integer limit counts: 2 keeps two lines, while 0 and negatives give an empty answer. A
  // fractional number, a string and huge values leave the full list.
  const Case cases[] = {
      {nullptr, all},
      {2, "01D  (unreadable)\n01C  done   unresolved  \"third\""},
      {0, ""},
      {-5, ""},
      {1.5, all},
      {"1", all},
      {std::numeric_limits<std::int64_t>::max(), all},
      {1e300, all},
  };
  for (const Case& c : cases) {
    json arguments = json::object();
    if (!c.limit.is_null()) arguments["limit"] = c.limit;
    EXPECT_EQ(toolText(mcp_.call("list_tickets", arguments)), c.text) << c.limit;
  }
  // Three readable tickets are cached; the unreadable folder is not.
  EXPECT_EQ(mcp_.handler().listingCacheSize(), 3u);  // the unreadable one is not cached

  // Sixty more empty folders make 64 entries, yet a limit of 100 yields 50 lines (49 newlines).
  for (int i = 0; i < 60; ++i) fs::create_directories(root_ / ("02" + std::to_string(10 + i)));
  const std::string many = toolText(mcp_.call("list_tickets", {{"limit", 100}}));
  EXPECT_EQ(std::count(many.begin(), many.end(), '\n'), 49);
}

TEST_F(TicketToolsTest, ListingCacheFollowsTheStampAndStaysBounded) {
  mcp_.save(sampleTicket("01A", "aaaa"));
  const fs::path file = root_ / "01A" / "ticket.json";
  // listingEntry gives the cached pair for an id; its second field is the note.
  EXPECT_EQ(mcp_.handler().listingEntry("01A")->second, "aaaa");

  // Same size and time: the cached line stands.
  std::string bytes = Files::read(file);
  // The replacement has the same length and the modification time is restored afterwards, so the
  // cache sees an unchanged file and keeps the old line.
  const auto at = bytes.find("\"aaaa\"");
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at, 6, "\"bbbb\"");
  const auto time = fs::last_write_time(file);
  writeFile(file, bytes);
  fs::last_write_time(file, time);
  EXPECT_EQ(mcp_.handler().listingEntry("01A")->second, "aaaa");

  // A new modification time reloads it.
  fs::last_write_time(file, time + std::chrono::seconds(2));
  EXPECT_EQ(mcp_.handler().listingEntry("01A")->second, "bbbb");

  // Full at 256: the next new entry empties the cache first.
  for (int i = 0; i < 256; ++i) {
    // Ids 03100 to 03355. The first 255 plus 01A fill the cache to 256; 03355 is then loaded only
    // by the check below, which empties the cache and leaves one entry.
    const std::string id = "03" + std::to_string(100 + i);
    fs::create_directories(root_ / id);
    fs::copy_file(file, root_ / id / "ticket.json");
    if (i < 255) {
      ASSERT_TRUE(mcp_.handler().listingEntry(id));
    }
  }
  EXPECT_EQ(mcp_.handler().listingCacheSize(), 256u);
  EXPECT_TRUE(mcp_.handler().listingEntry("03355"));
  EXPECT_EQ(mcp_.handler().listingCacheSize(), 1u);
  // An unknown id returns nothing and adds nothing.
  EXPECT_FALSE(mcp_.handler().listingEntry("nothing"));
  EXPECT_EQ(mcp_.handler().listingCacheSize(), 1u);
}

TEST_F(TicketToolsTest, ConsoleNetworkAndTimeline) {
  Ticket t = sampleTicket("01A");
  // The smallest time value checks that times print without overflow.
  const auto minTime = std::numeric_limits<std::int64_t>::min();
  // An empty source string still prints "error : boom", while an absent one prints no colon.
  t.console = {LogLine{-500, LogLine::Level::warning, std::string("net"), "slow"},
               LogLine{0, LogLine::Level::debug, std::nullopt, "tick"},
               LogLine{500, LogLine::Level::error, std::string(), "boom"},
               LogLine{minTime, LogLine::Level::fault, std::nullopt, "ancient"}};
  NetworkRequest ok;
  ok.t = 10;
  ok.method = "GET";
  ok.url = "https://x/a";
  ok.status = 399;
  ok.durationMs = 12;
  NetworkRequest broken = ok;
  broken.status = std::nullopt;
  broken.durationMs = std::nullopt;
  broken.error = "offline";
  broken.responseBody = std::string(3999, 'a') + "\u00E9\u00E9";  // the cut falls after the first é
  NetworkRequest unknown = ok;
  unknown.status = std::nullopt;
  unknown.durationMs = std::nullopt;
  t.network = {ok, broken, unknown};
  mcp_.save(t);

  struct ConsoleCase {
    json arguments;
    std::string text;
  };
  const std::string allLines = "[-500 ms] warning net: slow\n[0 ms] debug tick\n[500 ms] error : boom\n[" +
                               std::to_string(minTime) + " ms] fault ancient";
  // level and around_ms filter the lines. around_ms of -1 and of the largest value match nothing.
  // A fractional around_ms and a numeric level are ignored, leaving every line.
  const ConsoleCase consoleCases[] = {
      {json::object(), allLines},
      {{{"level", "warning"}, {"around_ms", 500}}, "[-500 ms] warning net: slow\n[500 ms] error : boom"},
      {{{"level", "Warning"}, {"around_ms", 0}}, "[0 ms] debug tick"},
      {{{"around_ms", -1}}, "No console lines match."},
      {{{"level", "fault"}, {"around_ms", std::numeric_limits<std::int64_t>::max()}}, "No console lines match."},
      {{{"around_ms", 0.5}, {"level", 3}}, allLines},
  };
  for (const ConsoleCase& c : consoleCases)
    EXPECT_EQ(toolText(mcp_.call("get_console", c.arguments)), c.text) << c.arguments;

  // Every network answer ends with the path of the full HAR file in the ticket folder.
  const std::string har = "\nFull HAR: " + (mcp_.store().folder("01A") / "network.har").string();
  // Only the request with an error counts as failed; status 399 and a missing status without an
  // error do not.
  EXPECT_EQ(toolText(mcp_.call("get_network", {{"failed_only", true}})),
            "[10 ms] GET https://x/a \u2192 offline " + har);
  // A non-boolean failed_only is ignored, and include_bodies adds the response body below its
  // request.
  const std::string all = toolText(mcp_.call("get_network", {{"include_bodies", true}, {"failed_only", "yes"}}));
  EXPECT_EQ(all,
            "[10 ms] GET https://x/a \u2192 399 (12 ms)\n[10 ms] GET https://x/a \u2192 offline \n"
            "  response body: " +
                std::string(3999, 'a') + "\u00E9\n[10 ms] GET https://x/a \u2192 ? " + har);

  // The timeline is read from timeline.json on each call. An empty array gives empty text, and the
  // detail field is not shown.
  writeFile(mcp_.store().folder("01A") / "timeline.json", "[]");
  EXPECT_EQ(toolText(mcp_.call("get_timeline")), "");
  writeFile(mcp_.store().folder("01A") / "timeline.json",
            R"([{"t":-3,"kind":"tap","summary":"Pay"},{"t":4,"kind":"crash","summary":"SIGABRT","detail":"x"}])");
  EXPECT_EQ(toolText(mcp_.call("get_timeline")), "[-3 ms] tap: Pay\n[4 ms] crash: SIGABRT");
  // Broken JSON makes the tool fail with "Timeline not found.".
  writeFile(mcp_.store().folder("01A") / "timeline.json", "[{]");
  EXPECT_EQ(toolText(mcp_.call("get_timeline")), "Timeline not found.");
  EXPECT_TRUE(toolFailed(mcp_.call("get_timeline")));

  Ticket quiet = sampleTicket("01B");
  mcp_.save(quiet);
  // The newest ticket, 01B, has no requests.
  EXPECT_EQ(toolText(mcp_.call("get_network")), "No requests match.");
}

TEST_F(TicketToolsTest, MarksLines) {
  Ticket t = sampleTicket("01A");
  // Index 0 prints as "1.". An empty note shows "(no note)", and with no targets nothing resolves.
  EXPECT_EQ(MarkTexts::line(0, Mark::make({}, Rect{0, 0, 10, 10}, std::nullopt, std::string()), t),
            "1.: (no note)  [no element resolved]");
  Target touching;
  touching.frame = Rect{10, 0, 10, 10};  // shares only an edge
  touching.typeName = "Edge";
  Target inside;
  inside.frame = Rect{5, 5, 10, 10};
  inside.typeName = "PayButton";
  inside.label = "Pay";
  inside.source = SourceLocation{"a/Pay.swift", 3, std::nullopt};
  t.targets = {touching, inside, Target{}};
  // Only targets whose frames overlap a mark are listed, so the first mark gets only PayButton.
  // 3400 ms prints as 3.4 s. The second mark overlaps a target with no fields, shown as "[]".
  t.marks = {Mark::make({}, Rect{0, 0, 10, 10}, std::nullopt, std::string("tap it"), 3400),
             Mark::make({}, Rect{50, 50, 5, 5}, std::nullopt, std::nullopt, 0)};
  t.targets[2].frame = Rect{50, 50, 1, 1};
  mcp_.save(t);
  EXPECT_EQ(toolText(mcp_.call("get_marks")),
            "1. at 3.4 s: tap it  [PayButton \"Pay\" Pay.swift:3]\n2. at 0.0 s: (no note)  []");
  // The newest ticket, 01B, has no marks.
  mcp_.save(sampleTicket("01B"));
  EXPECT_EQ(toolText(mcp_.call("get_marks")), "No circles. The developer sent the frame as is.");
}

TEST_F(TicketToolsTest, FramesAndImages) {
  Ticket t = sampleTicket("01A");
  // Three frames at 0, 100 and 300 ms, each holding its own text as image data.
  for (std::int64_t ms : {0, 100, 300}) {
    ImageData image;
    image.base64 = Base64::encode("frame" + std::to_string(ms));
    t.attachments.frames.push_back(Frame{ms, image});
  }
  mcp_.save(t);
  const fs::path folder = mcp_.store().folder("01A");
  // The store writes frames as files; a ticket.json that still lists them
  // lets "at_ms" pick the nearest.
  Ticket stored = mcp_.store().load("01A");
  stored.attachments.frames = t.attachments.frames;
  writeFile(folder / "ticket.json", KestrelJSON::encoder(true).encode(stored));
  writeFile(folder / "crop.png", "CROP");
  writeFile(folder / "screenshot.jpg", "SHOT");

  // On failure it returns the text. Otherwise it returns the MIME type, decoded data and file name
  // taken from the second content item.
  const auto image = [&](json arguments) {
    const json result = mcp_.call("get_frame", std::move(arguments));
    if (toolFailed(result)) return toolText(result);
    return result["content"][0]["mimeType"].get<std::string>() + " " +
           *Base64::decodeStrict(result["content"][0]["data"].get<std::string>()) + " " +
           fs::path(toolText(json{{"content", json::array({result["content"][1]})}})).filename().string();
  };
  struct Case {
    json arguments;
    std::string answer;
  };
  // The default is the crop. Unknown or path-like which values are not found. frame with no index
  // gives the last frame. at_ms wins over index: index 2 with at_ms 50 gives frame0. An
  // out-of-range index fails, and the smallest at_ms gives the first frame.
  const Case cases[] = {
      {json::object(), "image/png CROP crop.png"},
      {{{"which", "screenshot"}}, "image/jpeg SHOT screenshot.jpg"},
      {{{"which", "clean"}}, "Image not found."},
      {{{"which", "../crop"}}, "Image not found."},
      {{{"which", "frame"}}, "image/png frame300 " + mcp_.store().frameFiles("01A")[2].location.filename().string()},
      {{{"which", "frame"}, {"index", 0}},
       "image/png frame0 " + mcp_.store().frameFiles("01A")[0].location.filename().string()},
      {{{"which", "frame"}, {"index", 2}, {"at_ms", 50}},
       "image/png frame0 " + mcp_.store().frameFiles("01A")[0].location.filename().string()},
      {{{"which", "frame"}, {"index", 9}}, "Image not found."},
      {{{"which", "frame"}, {"at_ms", std::numeric_limits<std::int64_t>::min()}},
       "image/png frame0 " + mcp_.store().frameFiles("01A")[0].location.filename().string()},
  };
  for (const Case& c : cases) EXPECT_EQ(image(c.arguments), c.answer) << c.arguments;
  // 200 ms is 100 ms from both the 100 and 300 ms frames.
  EXPECT_EQ(TicketTools::nearestFrame(t.attachments.frames, 200), 1u);  // a tie goes to the earlier
  // With no frames there is no nearest index.
  EXPECT_EQ(TicketTools::nearestFrame({}, 0), std::nullopt);
}

class GetCodeTest : public TicketToolsTest {
 protected:
  void SetUp() override {
    // A ten-line file, "line1" to "line10", under a project folder inside the test home.
    project_ = home_ / "src" / "app";
    std::string source;
    for (int i = 1; i <= 10; ++i) source += "line" + std::to_string(i) + (i < 10 ? "\n" : "");
    writeFile(project_ / "Pay.swift", source);
  }
  // The code answer for a ticket whose captured lines are "c2", "c3", "c4"
  // with line 3 highlighted.
  std::string code(const std::string& root, const std::string& file, json arguments) {
    // Saves ticket 01A again each call, so every case reads fresh enrichment with the given root
    // and file.
    Ticket t = sampleTicket("01A");
    t.enrichment = Enrichment{};
    t.enrichment->projectRoot = root;
    t.enrichment->code = CodeContext{file, 2, {"c2", "c3", "c4"}, 3};
    mcp_.save(t);
    return toolText(mcp_.call("get_code", std::move(arguments)));
  }
  fs::path project_;
};

TEST_F(GetCodeTest, ReadsSourceOnlyWithinSafeLimits) {
  const std::string captured = "Pay.swift:3\n  2  c2\n> 3  c3\n  4  c4";
  const std::string root = project_.string();
  // Without context_lines the captured lines are shown as stored.
  EXPECT_EQ(code(root, "Pay.swift", json::object()), captured);
  EXPECT_EQ(code(root, "Pay.swift", {{"context_lines", 5}}),
            "Pay.swift:3\n  1  line1\n  2  line2\n> 3  line3\n  4  line4\n  5  line5\n  6  line6\n  7  line7\n  8  "
            "line8");
  // An absolute path inside the root also reads, and 0 context shows only the marked line.
  EXPECT_EQ(code(root, (project_ / "Pay.swift").string(), {{"context_lines", 0}}),
            (project_ / "Pay.swift").string() + ":3\n> 3  line3");
  // Negative context is treated as 0.
  EXPECT_EQ(code(root, "Pay.swift", {{"context_lines", -4}}), "Pay.swift:3\n> 3  line3");
  std::string whole = "Pay.swift:3";
  for (int i = 1; i <= 10; ++i) {
    whole += (i == 3 ? "\n> " : "\n  ") + std::to_string(i) + "  line" + std::to_string(i);
  }
  // A huge context shows the whole file without overflow.
  EXPECT_EQ(code(root, "Pay.swift", {{"context_lines", std::numeric_limits<std::int64_t>::max()}}), whole);
  // A string context is ignored, so the captured lines are used.
  EXPECT_EQ(code(root, "Pay.swift", {{"context_lines", "5"}}), captured);

  // Outside the root, through a link to outside, a FIFO, a huge file.
  writeFile(home_ / "Other.swift", "secret");
  // Each refused read falls back to the captured lines instead of failing.
  EXPECT_EQ(code(root, "../../Other.swift", {{"context_lines", 5}}), "../../Other.swift:3\n  2  c2\n> 3  c3\n  4  c4");
  fs::create_symlink(home_ / "Other.swift", project_ / "Link.swift");
  EXPECT_EQ(code(root, "Link.swift", {{"context_lines", 5}}), "Link.swift:3\n  2  c2\n> 3  c3\n  4  c4");
  ASSERT_EQ(::mkfifo((project_ / "Pipe.swift").c_str(), 0600), 0);
  EXPECT_EQ(code(root, "Pipe.swift", {{"context_lines", 5}}), "Pipe.swift:3\n  2  c2\n> 3  c3\n  4  c4");
  writeFile(project_ / "Huge.swift", std::string(TicketTools::sourceSizeLimit + 1, 'x'));
  EXPECT_EQ(code(root, "Huge.swift", {{"context_lines", 5}}), "Huge.swift:3\n  2  c2\n> 3  c3\n  4  c4");

  // A root that opens the home folder (or its Library) allows no reading.
  writeFile(home_ / "Library" / "p" / "Pay.swift", "lib1\nlib2\nlib3");
  // Roots that are the home folder, its parent, a folder under Library or empty allow no reading,
  // even of a file inside the project.
  for (const fs::path& broad : {home_, home_.parent_path(), home_ / "Library" / "p", fs::path()}) {
    EXPECT_EQ(code(broad.string(), (project_ / "Pay.swift").string(), {{"context_lines", 1}}),
              (project_ / "Pay.swift").string() + ":3\n  2  c2\n> 3  c3\n  4  c4")
        << broad;
  }
}

TEST_F(GetCodeTest, FallsBackToTargetCandidatesAndGit) {
  Ticket t = sampleTicket("01A");
  mcp_.save(t);
  // With no target and no enrichment there is no location to report.
  EXPECT_EQ(toolText(mcp_.call("get_code")), "No source location for this ticket.");

  t.targets.push_back(Target{});
  t.targets[0].source = SourceLocation{"A/Pay.swift", 9, std::nullopt};
  t.enrichment = Enrichment{};
  for (int i = 0; i < 6; ++i) {
    t.enrichment->candidates.push_back(ScoredLocation{"/p/F" + std::to_string(i) + ".swift", i, 0.875,
                                                      i == 0 ? std::optional<std::string>("name") : std::nullopt});
  }
  // The first git field is absent and prints as "?"; eleven uncommitted entries are listed as ten.
  t.enrichment->git =
      GitInfo{std::nullopt, std::string("abc fix"), {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}};
  mcp_.save(t);
  // Candidates are capped at five; 0.875 prints as 88%, and a name follows when present.
  EXPECT_EQ(toolText(mcp_.call("get_code")),
            "A/Pay.swift:9 (code not captured)\n\nOther likely locations:\n  /p/F0.swift:0  (88%) name\n"
            "  /p/F1.swift:1  (88%)\n  /p/F2.swift:2  (88%)\n  /p/F3.swift:3  (88%)\n  /p/F4.swift:4  (88%)\n"
            "\nGit: ? @ abc fix, uncommitted: a, b, c, d, e, f, g, h, i, j");

  // Line numbers near the top of the range neither overflow nor wrap.
  const auto top = std::numeric_limits<std::int64_t>::max();
  // Both lines carry the top line number, so numbering stops there rather than wrapping.
  EXPECT_EQ(CodeTexts::lines({"a", "b"}, top, top),
            (std::vector<std::string>{"> " + std::to_string(top) + "  a", "> " + std::to_string(top) + "  b"}));
}

TEST_F(TicketToolsTest, ViewTreeDeviceAndMarkDone) {
  Ticket t = sampleTicket("01A");
  std::string tree;
  for (int i = 1; i <= 25; ++i) tree += "row" + std::to_string(i) + (i < 25 ? "\n" : "");
  t.viewTree = tree;
  t.device.darkMode = true;
  t.device.lowPower = false;
  t.device.orientation = "portrait";
  t.app.version = "2.1";
  t.screen = ScreenInfo{};
  t.screen->viewController = "PayVC";
  mcp_.save(t);

  // A 20-line limit keeps 20 lines and adds a footer counting the 5 left out.
  const std::string twenty = toolText(mcp_.call("get_view_tree", {{"max_lines", 20}}));
  EXPECT_EQ(twenty.substr(twenty.rfind('\n') + 1), "\u2026 5 more lines");
  EXPECT_EQ(std::count(twenty.begin(), twenty.end(), '\n'), 20);
  // A negative limit keeps no lines, so the answer starts with an empty line before the footer.
  EXPECT_EQ(toolText(mcp_.call("get_view_tree", {{"max_lines", -3}})), "\n\u2026 25 more lines");
  // A huge limit gives the whole tree with no footer.
  EXPECT_EQ(toolText(mcp_.call("get_view_tree", {{"max_lines", std::numeric_limits<std::int64_t>::max()}})), tree);

  // Fields the ticket leaves unset print as "?".
  EXPECT_EQ(toolText(mcp_.call("get_device")), "App: Shop 2.1 (?)\nDevice: " + t.device.modelLine() +
                                          ", iOS 17.4\nScreen: 393\u00D7852 pt @3.0x, portrait\nDark mode: on\n"
                                          "Low Power Mode: off\nScreen: PayVC");

  std::vector<std::pair<std::string, std::optional<std::string>>> told;
  // Records each call of the callback so the ids and summaries can be compared below.
  mcp_.rebuild({.onMarkDone = [&](const std::string& id, const std::optional<std::string>& summary) {
    told.emplace_back(id, summary);
  }});
  // With no id the newest ticket is marked done.
  EXPECT_EQ(toolText(mcp_.call("quibo_mark_done")), "Marked 01A done. The developer sees a 'fixed' receipt.");
  EXPECT_TRUE(mcp_.store().isDone("01A"));
  // An unknown id fails with a prefixed message and never reaches the callback, which records only
  // two calls.
  const json refused = mcp_.call("mark_done", {{"id", "gone"}, {"summary", " fixed "}});
  EXPECT_TRUE(toolFailed(refused));
  EXPECT_EQ(toolText(refused).rfind("Couldn't mark done: ", 0), 0u);
  // The summary reaches the callback untrimmed.
  mcp_.call("mark_done", {{"summary", " fixed "}});
  EXPECT_EQ(told, (std::vector<std::pair<std::string, std::optional<std::string>>>{{"01A", std::nullopt},
                                                                                   {"01A", " fixed "}}));

  mcp_.save(sampleTicket("01B"));
  // The newest ticket, 01B, has no view tree, so the tool explains why and points to other tools.
  EXPECT_EQ(toolText(mcp_.call("get_view_tree")),
            "No view hierarchy in this ticket. A circle on the Mac's screen has one only when the app runs QUIBO's "
            "helper or Accessibility is allowed for QUIBO; otherwise only pixels were captured. Use quibo_get_frame "
            "and quibo_get_code instead.");
}

}  // namespace
}  // namespace Kestrel::TicketToolsTests
