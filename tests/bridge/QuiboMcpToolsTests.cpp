// The ticket tools of the built quibo-mcp program, called over its standard
// input and output against a tickets folder written with the ticket store.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/MCPHarness.hpp"
#include "TestSupport/QuiboMcpProgram.hpp"

namespace Kestrel::QuiboMcpToolsTests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A 1×1 PNG.
constexpr const char* pixelPNG =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==";
// The cases below expect the ticket with richID to carry console lines, network requests, marks,
// code, a UI tree and a view tree. They expect the plainID ticket to have none of these and still
// be found. homeRootedID's project root is the home folder.
constexpr const char* richID = "20250304-050607-K7QZ";
constexpr const char* plainID = "20250101-000000-AAAA";
constexpr const char* homeRootedID = "20240101-000000-HOME";
// Every ticket tool is expected to give this sentence, as an error, when no ticket exists.
// list_tickets instead gives the shorter "No tickets yet." without an error flag.
constexpr const char* noTicketsText = "No tickets yet. Ask the developer to circle something in their app.";

using Program = Kestrel::TestSupport::QuiboMcpProgram;

// Returns the first item whose type is text, skipping image items, so a get_frame reply yields its
// path. "<no result>" marks a reply that is not an object or has no content. An empty string means
// content was present but held no text item.
std::string textOf(const json& result) {
  if (!result.is_object() || !result.contains("content")) return "<no result>";
  for (const json& item : result["content"]) {
    if (item.value("type", "") == "text") return item.value("text", "");
  }
  return "";
}
// A reply that is not an object, or has no isError field, counts as success.
bool isError(const json& result) { return result.is_object() && result.value("isError", false); }

// Parent folders are created first so a file can be placed in a folder that does not exist yet.
// Binary mode writes the bytes with no line-ending translation, and an existing file is
// overwritten.
void writeFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Every path under a folder with its size, to show that nothing changed.
std::set<std::string> everything(const fs::path& folder) {
  // Regular files are listed with their size and everything else by path alone, so comparing two
  // sets shows any file added, removed or resized.
  std::set<std::string> all;
  // The iterator does not follow directory links by default, so the "latest" link is listed but
  // not walked into.
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    // is_regular_file follows links, so without the is_symlink check a link to a file would be
    // listed with its target's size.
    const bool plain = it->is_regular_file() && !it->is_symlink();
    all.insert(it->path().string() + (plain ? " " + std::to_string(it->file_size()) : ""));
  }
  return all;
}

// Builds a node with no children; callers append children afterwards.
UINode node(std::string id, std::string type, Rect frame, std::optional<std::string> label = std::nullopt) {
  UINode n;
  n.id = std::move(id);
  n.type = std::move(type);
  n.frame = frame;
  n.label = std::move(label);
  return n;
}

// Fills every part of the record that a ticket tool reads, so each tool in the main-path test has
// something to show.
Ticket richTicket(const fs::path& project) {
  Ticket t = Kestrel::TestSupport::sampleTicket(richID, "The pay button overlaps the total");
  t.screen = ScreenInfo{"Checkout", std::nullopt, std::nullopt, std::nullopt, std::nullopt};

  UISnapshot snapshot;
  snapshot.t = 0;
  snapshot.framework = "swiftui";
  snapshot.screen = Size{393, 852};
  snapshot.root = node("n0", "container", Rect{0, 0, 393, 852});
  // The point (100, 720) that element_at asks about lies inside this frame: x 20 to 373, y 700 to
  // 750. The text node below spans y 640 to 680 and does not contain it.
  UINode pay = node("n1", "button", Rect{20, 700, 353, 50}, "Pay now");
  pay.identifier = "checkout.pay";
  pay.source = SourceLocation{"Sources/Checkout/PayButton.swift", 3, std::nullopt};
  snapshot.root.children.push_back(pay);
  snapshot.root.children.push_back(node("n2", "text", Rect{20, 640, 353, 40}, "Total amount"));
  t.uiSnapshots.push_back(snapshot);

  // The mark's note is what get_marks is expected to show after its number "1.".
  t.marks.push_back(Mark::make({Point{30, 710}, Point{300, 710}, Point{300, 740}}, std::nullopt, std::nullopt,
                               "Pay hides the total"));

  Target target;
  target.rank = 1;
  target.confidence = 0.9;
  target.kind = Target::Kind::swiftui;
  target.typeName = "PayButton";
  target.label = "Pay now";
  target.frame = Rect{20, 700, 353, 50};
  target.source = SourceLocation{"Sources/Checkout/PayButton.swift", 3, std::nullopt};
  t.targets.push_back(target);

  // Two levels, debug and error, so that the level filter "error" keeps only the second line.
  t.console = {LogLine{100, LogLine::Level::debug, std::nullopt, "cart loaded quietly"},
               LogLine{200, LogLine::Level::error, std::string("Checkout"), "payment sheet failed"}};
  NetworkRequest cart;
  cart.id = "r1";
  cart.t = 150;
  cart.method = "GET";
  cart.url = "https://api.example.com/cart";
  // cart is the only request with a failing status. items is copied from cart and then set to 200,
  // so failed_only keeps the cart URL and drops /items.
  cart.status = 500;
  cart.durationMs = 40;
  NetworkRequest items = cart;
  items.id = "r2";
  items.url = "https://api.example.com/items";
  items.status = 200;
  t.network = {cart, items};
  t.timeline = {Event{50, Event::Kind::tap, "Tapped Pay now", std::nullopt}};
  t.viewTree = "Window\n  CheckoutView\n    PayButton";

  const ImageData pixel{"image/png", 1, 1, pixelPNG};
  t.attachments.crop = pixel;
  // The frame times are what at_ms is measured against. For example, 120 is 20 from 100, so frame
  // 000 is chosen. 700 is 200 from 900 and 600 from 100, so frame 001 is chosen.
  t.attachments.frames = {Frame{100, pixel}, Frame{900, pixel}};

  Enrichment enrichment;
  // Points at the temporary project folder so get_code can read real lines from the
  // PayButton.swift written in SetUp.
  enrichment.projectRoot = project.string();
  enrichment.code = CodeContext{"Sources/Checkout/PayButton.swift", 2, {"captured two", "captured three"}, 3};
  enrichment.candidates = {ScoredLocation{"Sources/Cart/CartView.swift", 41, 0.4, std::string("label match")}};
  // Expected to appear as "Git: main @ abc1234 Fix total, uncommitted: PayButton.swift".
  enrichment.git = GitInfo{std::string("main"), std::string("abc1234 Fix total"), {"PayButton.swift"}};
  t.enrichment = enrichment;
  return t;
}

class QuiboMcpTools : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string source;
    // Ten numbered lines, so a window of lines read from the file can be told by its first and
    // last number.
    for (int line = 1; line <= 10; ++line) source += "source line " + std::to_string(line) + "\n";
    writeFile(project_ / "Sources" / "Checkout" / "PayButton.swift", source);

    mcp_.save(richTicket(project_));
    mcp_.save(Kestrel::TestSupport::sampleTicket(plainID, "Plain ticket"));

    // A ticket whose project root is the home folder itself.
    Ticket homeRooted = Kestrel::TestSupport::sampleTicket(homeRootedID, "Home rooted");
    Enrichment enrichment;
    // The project root is the home folder itself. The test of this ticket expects the "home
    // secret" lines written below it never to be read, while the captured line is still shown.
    enrichment.projectRoot = home_.string();
    enrichment.code = CodeContext{"app/Main.swift", 1, {"captured main"}, 1};
    homeRooted.enrichment = enrichment;
    mcp_.save(homeRooted);
    writeFile(home_ / "app" / "Main.swift", "home secret one\nhome secret two\n");

    // `latest` follows the last save; a capture would leave it on the newest ticket.
    fs::remove(tickets_ / "latest");
    // Rebuilt after the three saves so that calls without an id land on the rich ticket.
    fs::create_directory_symlink(tickets_ / richID, tickets_ / "latest");
  }

  // Members start in declaration order, so mcp_ and projectFolder_ must come before home_,
  // project_ and tickets_, which read from them.
  Kestrel::TestSupport::MCPHarness mcp_{"quibo-tools-home"};
  Kestrel::TestSupport::TemporaryFolder projectFolder_{"quibo-tools-project"};
  const fs::path home_ = mcp_.home();
  const fs::path project_ = projectFolder_.path();
  const fs::path tickets_ = mcp_.tickets();
};

// Each case names a tool without its prefix, its arguments, the text parts that must and must not
// appear, and whether an error flag is expected.
TEST_F(QuiboMcpTools, EveryTicketToolOnItsMainPath) {
  const std::string richFolder = (tickets_ / richID).string();
  const struct {
    std::string tool;
    json arguments;
    std::vector<std::string> contains;
    std::vector<std::string> lacks = {};
    bool error = false;
  } cases[] = {
      {"latest_ticket", {}, {"The pay button overlaps the total", "\nFolder: " + richFolder}},
      {"get_ticket", {{"id", plainID}}, {"Plain ticket", "\nFolder: " + (tickets_ / plainID).string()}},
      {"get_ticket", {{"id", "20990101-000000-NONE"}}, {"Ticket 20990101-000000-NONE not found."}, {}, true},
      {"list_tickets", {}, {richID, plainID, homeRootedID}},
      {"list_tickets", {{"limit", 1}}, {richID}, {plainID}},
      {"get_console", {}, {"cart loaded quietly", "payment sheet failed"}},
      {"get_console", {{"level", "error"}}, {"payment sheet failed"}, {"cart loaded quietly"}},
      {"get_console", {{"id", plainID}}, {"No console lines match."}},
      {"get_network",
       {{"failed_only", true}},
       {"https://api.example.com/cart", "\nFull HAR: " + richFolder + "/network.har"},
       {"/items"}},
      {"get_network", {{"id", plainID}}, {"No requests match."}, {"Full HAR"}},
      {"get_timeline", {}, {"Tapped Pay now"}},
      {"get_marks", {}, {"1.", "Pay hides the total"}},
      {"get_marks", {{"id", plainID}}, {"No circles. The developer sent the frame as is."}},
      {"get_code",
       {},
       {"Sources/Checkout/PayButton.swift:3", "captured three", "\nOther likely locations:", "CartView.swift",
        "\nGit: main @ abc1234 Fix total, uncommitted: PayButton.swift"},
       {"source line"}},
      {"get_code", {{"context_lines", 2}}, {"source line 1", "source line 5"}, {"source line 6", "captured two"}},
      {"get_code", {{"id", plainID}}, {"No source location for this ticket."}},
      {"get_ui_tree", {}, {"n1", "Pay now", "Total amount"}},
      {"get_ui_tree", {{"id", plainID}}, {"No UI tree in this ticket."}, {}, true},
      {"find_elements", {{"text", "Pay now"}}, {"n1"}, {"Total amount"}},
      {"get_element", {{"node", "n1"}}, {"checkout.pay", "PayButton.swift"}},
      {"element_at", {{"x", 100}, {"y", 720}}, {"n1", "Pay now"}},
      {"get_view_tree", {}, {"Window\n  CheckoutView\n    PayButton"}},
      {"get_view_tree", {{"max_lines", 1}}, {"Window\n\u2026 2 more lines"}},
      {"get_view_tree", {{"id", plainID}}, {"No view hierarchy in this ticket."}, {}, true},
      {"get_device", {}, {"App: Shop", "Device: ", "iOS 17.4", "Screen: 393\u00d7852 pt @3.0x", "Screen: Checkout"}},
      {"get_marks", {{"id", 7}}, {"Pay hides the total"}},  // a number id counts as omitted
      {"get_marks", {{"id", ""}}, {"Pay hides the total"}},
      {"nope", {}, {"Unknown tool quibo_nope."}, {}, true},
  };
  // One process answers every case in turn, so a case that stopped the program would also fail
  // every case after it.
  Program program(home_);
  for (const auto& c : cases) {
    const json result = program.call("quibo_" + c.tool, c.arguments);
    const std::string text = textOf(result);
    // Carries the tool, its arguments and the reply into each failure message.
    const std::string what = c.tool + " " + c.arguments.dump() + " -> " + text;
    EXPECT_EQ(isError(result), c.error) << what;
    for (const auto& part : c.contains) EXPECT_NE(text.find(part), std::string::npos) << part << " in " << what;
    for (const auto& part : c.lacks) EXPECT_EQ(text.find(part), std::string::npos) << part << " in " << what;
  }
  // A bare name without the prefix runs the same tool.
  EXPECT_NE(textOf(program.call("get_marks")).find("Pay hides the total"), std::string::npos);
}

TEST_F(QuiboMcpTools, FramesAreServedAsImages) {
  Program program(home_);
  // Without arguments the crop is expected: an image item followed by a text item holding its file
  // path.
  const json crop = program.call("quibo_get_frame");
  ASSERT_EQ(crop["content"].size(), 2u) << crop.dump();
  EXPECT_EQ(crop["content"][0], json({{"type", "image"}, {"data", pixelPNG}, {"mimeType", "image/png"}}));
  EXPECT_EQ(textOf(crop), (tickets_ / richID / "crop.png").string());

  // Asking for a frame without an index is expected to give the last of the two frames, 001.
  const json last = program.call("quibo_get_frame", {{"which", "frame"}});
  EXPECT_EQ(last["content"][0]["data"], pixelPNG);
  EXPECT_EQ(textOf(last), (tickets_ / richID / "frames" / "001.png").string());
  // The store keeps no frames in ticket.json, so "at_ms" finds the nearest
  // frame by the frame index's times...
  const json fromIndex = program.call("quibo_get_frame", {{"which", "frame"}, {"index", 1}, {"at_ms", 120}});
  EXPECT_EQ(textOf(fromIndex), (tickets_ / richID / "frames" / "000.png").string());
  const json later = program.call("quibo_get_frame", {{"which", "frame"}, {"index", 0}, {"at_ms", 700}});
  EXPECT_EQ(textOf(later), (tickets_ / richID / "frames" / "001.png").string());
  // ...and by the record's own frames when it lists them.
  const fs::path record = tickets_ / richID / "ticket.json";
  json ticket = json::parse(std::ifstream(record));
  // Frame entries with empty image data still carry their times, and the answer is expected to
  // name the nearest frame's file.
  ticket["attachments"]["frames"] = json::parse(R"([{"t":100,"image":{"mime":"image/png","width":1,"height":1,"base64":""}},
                                                    {"t":900,"image":{"mime":"image/png","width":1,"height":1,"base64":""}}])");
  writeFile(record, ticket.dump());
  const json nearest = program.call("quibo_get_frame", {{"which", "frame"}, {"index", 1}, {"at_ms", 120}});
  EXPECT_EQ(textOf(nearest), (tickets_ / richID / "frames" / "000.png").string());

  // An unknown kind, a kind shaped like a path, and an index past the two frames are all expected
  // to fail with the same sentence.
  for (const json& arguments : {json{{"which", "screenshot"}}, json{{"which", "../crop"}},
                                json{{"which", "frame"}, {"index", 9}}}) {
    const json missing = program.call("quibo_get_frame", arguments);
    EXPECT_TRUE(isError(missing)) << arguments.dump();
    EXPECT_EQ(textOf(missing), "Image not found.") << arguments.dump();
  }
}

TEST_F(QuiboMcpTools, MarkDoneWritesTheDoneMark) {
  Program program(home_);
  // The summary's surrounding spaces are expected to be stored unchanged in done.json.
  const json result = program.call("quibo_mark_done", {{"id", plainID}, {"summary", " Moved the button "}});
  EXPECT_FALSE(isError(result));
  EXPECT_EQ(textOf(result), std::string("Marked ") + plainID + " done. The developer sees a 'fixed' receipt.");
  std::ifstream file(tickets_ / plainID / "done.json");
  const json mark = json::parse(file);
  EXPECT_EQ(mark["done"], true);
  EXPECT_EQ(mark["summary"], " Moved the button ");
  // Only the named ticket receives a done mark.
  EXPECT_FALSE(fs::exists(tickets_ / richID / "done.json"));
}

TEST_F(QuiboMcpTools, IdsThatTryToLeaveTheTicketsFolderFindNothing) {
  // Decoys where a careless path join would land.
  writeFile(home_ / "QUIBO" / "x" / "ticket.md", "decoy outside the tickets folder");
  writeFile(home_ / "QUIBO" / "x" / "ticket.json", "{}");
  const auto before = everything(home_);

  Program program(home_);
  // "latest" is refused as an id even though a link by that name sits in the tickets folder.
  // "%2e%2e" is a percent-encoded pair of dots.
  for (const std::string id : {"../x", "latest", "/etc/passwd", "%2e%2e"}) {
    const json ticket = program.call("quibo_get_ticket", {{"id", id}});
    EXPECT_TRUE(isError(ticket)) << id;
    EXPECT_EQ(textOf(ticket), "Ticket " + id + " not found.");
    for (const char* tool : {"quibo_get_console", "quibo_get_marks", "quibo_get_ui_tree", "quibo_get_code"}) {
      const json result = program.call(tool, {{"id", id}});
      EXPECT_TRUE(isError(result)) << tool << " " << id;
      EXPECT_EQ(textOf(result), "Ticket not found.") << tool << " " << id;
    }
    EXPECT_EQ(textOf(program.call("quibo_get_timeline", {{"id", id}})), "Timeline not found.") << id;
    EXPECT_EQ(textOf(program.call("quibo_get_frame", {{"id", id}})), "Image not found.") << id;
    EXPECT_TRUE(isError(program.call("quibo_mark_done", {{"id", id}}))) << id;
  }
  // Comparing with the earlier listing shows that no call, mark_done included, wrote, removed or
  // resized anything under the home folder.
  EXPECT_EQ(everything(home_), before);
}

TEST_F(QuiboMcpTools, AFrameIndexCannotNameAFileOutsideItsFolder) {
  writeFile(tickets_ / "x", "not a frame");
  // Resolved from the frames folder, "../../x" climbs past the ticket folder to tickets_/x, the
  // file written just above.
  writeFile(tickets_ / plainID / "frames" / "index.json", R"([{"index":0,"t":0,"file":"../../x"}])");
  Program program(home_);
  const json result = program.call("quibo_get_frame", {{"id", plainID}, {"which", "frame"}, {"index", 0}});
  EXPECT_TRUE(isError(result));
  // The whole content is compared, so the reply must hold the sentence alone, with no image item.
  EXPECT_EQ(result["content"], json::parse(R"([{"type":"text","text":"Image not found."}])"));
}

TEST_F(QuiboMcpTools, CodeUnderTheHomeFolderAsProjectRootIsNotRead) {
  Program program(home_);
  const std::string text = textOf(program.call("quibo_get_code", {{"id", homeRootedID}, {"context_lines", 3}}));
  EXPECT_NE(text.find("app/Main.swift:1"), std::string::npos) << text;
  EXPECT_NE(text.find("captured main"), std::string::npos) << text;
  EXPECT_EQ(text.find("home secret"), std::string::npos) << text;
}

// With no tickets at all, even an unknown tool name is expected to give the no-tickets sentence
// rather than "Unknown tool".
TEST(QuiboMcpToolsWithoutTickets, AnEmptyHomeHasNoTickets) {
  Kestrel::TestSupport::MCPHarness empty("quibo-tools-empty");
  Program program(empty.home());
  const json list = program.call("quibo_list_tickets");
  EXPECT_FALSE(isError(list));
  EXPECT_EQ(textOf(list), "No tickets yet.");
  for (const char* tool : {"quibo_get_ticket", "quibo_latest_ticket", "quibo_get_console", "quibo_nope"}) {
    const json result = program.call(tool);
    EXPECT_TRUE(isError(result)) << tool;
    EXPECT_EQ(textOf(result), noTicketsText) << tool;
  }
  // Reading an empty home must create no folders or files in it.
  EXPECT_EQ(fs::directory_iterator(empty.home()), fs::directory_iterator()) << "the home folder stays empty";
}

}  // namespace
}  // namespace Kestrel::QuiboMcpToolsTests
