/*
 * Tests TicketIndexer::parse, which turns one ticket folder's ticket.json into a list row, and
 * TicketIndexer::dateFromID, which reads a creation date out of a folder name. The fixture writes
 * JSON into a folder named by an id under a temporary root and parses it from there. When the JSON
 * gives no date, the id's date is used, then the folder's modification time, then distantPast.
 * JSON that is not a readable ticket yields a placeholder "Unreadable ticket" entry, which keeps
 * the date and any image files found. Further cases fix which fields reach the row, how location
 * and other files are picked, and the order in which image names are probed.
 */
#include "KestrelCore/TicketStore/TicketIndexerLight.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::TicketIndexerLightTests {
namespace {

namespace fs = std::filesystem;
using TicketIndexer::dateFromID;
using TicketIndexer::parse;

// The instant written in the "20250304-050607" ids below, used as the expected createdAt.
const Date march4 = Date::fromSecondsSince1970(1741064767);  // 2025-03-04 05:06:07 UTC

class TicketParseTest : public ::testing::Test {
 protected:
  // A ticket folder holding `json` as its ticket.json.
  TicketEntry parsed(const std::string& json, const std::string& id = "20250304-050607-K7QZ") {
    // The folder name is the id, so parse can take the date from it.
    const fs::path folder = root_ / id;
    fs::create_directories(folder);
    std::ofstream(folder / "ticket.json", std::ios::binary | std::ios::trunc) << json;
    return parse(folder, id);
  }

  // Each test gets its own temporary folder. root_ is initialised from temp_ because members are
  // initialised in declaration order.
  TestSupport::TemporaryFolder temp_{"kestrel-parse"};
  const fs::path root_ = temp_.path();
};

TEST_F(TicketParseTest, EmptyObjectIsAReadableTicket) {
  // An empty object is readable: every field takes its default and createdAt comes from the id.
  const TicketEntry e = parsed("{}");
  EXPECT_EQ(e.createdAt, march4);
  EXPECT_EQ(e.appName, "");
  EXPECT_EQ(e.note, "");
  EXPECT_EQ(e.platform, Platform::other);
  EXPECT_EQ(e.mode, CaptureMode::quick);
  EXPECT_EQ(e.markCount + e.consoleCount + e.consoleProblems + e.networkCount + e.networkFailed, 0);
  EXPECT_FALSE(e.locationFile || e.locationLine || e.deviceName || e.agent || e.fixed || e.reported);
  // With no app name or note, searchText holds only the lowercased id.
  EXPECT_EQ(e.searchText, "20250304-050607-k7qz");
  // A readable ticket without a date anywhere gets the distant past at once.
  EXPECT_EQ(parsed("{}", "scratch").createdAt, TicketIndexer::distantPast);
}

TEST_F(TicketParseTest, DamagedTicketsGiveTheUnreadableEntry) {
  // None of these is a readable ticket: a top-level array, text that is not JSON, fields of the
  // wrong type, a target unlike the readable ones, a break inside a subtree that is otherwise
  // skipped, and text after the closing brace.
  const std::string unreadable[] = {
      "[]", "not json", R"({"createdAt":"yesterday"})", R"({"mode":1})", R"({"targets":{}})",
      R"({"app":{"name":3}})", R"({"targets":[{"source":{"file":"a.swift"}}]})",
      R"({"note":{"text":"x"}, "uiSnapshots": [ {"a": 1} )",  // broken inside a skipped subtree
      R"({"note":{"text":"x"}} trailing)",
  };
  for (const std::string& json : unreadable) {
    // Every damaged ticket gives the same placeholder. Only the date and id come from the folder
    // name.
    const TicketEntry e = parsed(json);
    EXPECT_EQ(e.appName, "Unreadable ticket") << json;
    EXPECT_EQ(e.platform, Platform::ios) << json;
    EXPECT_EQ(e.mode, CaptureMode::quick) << json;
    EXPECT_EQ(e.createdAt, march4) << json;
    EXPECT_EQ(e.searchText, "unreadable ticket\n20250304-050607-k7qz") << json;
  }

  // Without a date in the name, the folder's own modification time.
  const fs::path scratch = root_ / "scratch";
  fs::create_directories(scratch);
  std::ofstream(scratch / "ticket.json") << "[]";
  const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  // Sets both access and modification time of the folder after ticket.json was written inside it,
  // so the time set here is the one that remains.
  ASSERT_EQ(::utimensat(AT_FDCWD, scratch.c_str(), times, 0), 0);
  // The name "scratch" holds no date, so the unreadable entry takes the folder's modification
  // time.
  EXPECT_EQ(parse(scratch, "scratch").createdAt, Date::fromSecondsSince1970(1700000000));

  // A missing ticket.json, a folder that is gone and a link in place of the
  // file are unreadable too; only a vanished folder falls back to the past.
  EXPECT_EQ(parse(root_ / "gone", "gone").createdAt, TicketIndexer::distantPast);
  EXPECT_EQ(parse(root_ / "gone", "gone").appName, "Unreadable ticket");
  const fs::path linked = root_ / "20250304-050607-LINK";
  fs::create_directories(linked);
  std::ofstream(root_ / "elsewhere.json") << "{}";
  // ticket.json is a symbolic link to a readable "{}" file, yet the entry is the unreadable one:
  // the link is not followed.
  fs::create_symlink(root_ / "elsewhere.json", linked / "ticket.json");
  EXPECT_EQ(parse(linked, "20250304-050607-LINK").appName, "Unreadable ticket");
}

TEST_F(TicketParseTest, ReadsTheRowFields) {
  // bundleID, uiSnapshots and attachments are not row fields; they are here to show that they are
  // skipped, deep nesting included.
  const TicketEntry e = parsed(R"({
    "createdAt": "2025-01-02T03:04:05.678Z", "mode": "EXACT", "platform": "flutter",
    "note": {"text": "  Cart  ", "source": "typed"},
    "app": {"name": "Shop", "version": "2.1", "build": "7", "configuration": "Debug", "bundleID": "x"},
    "device": {"model": "iPhone15,2", "osName": "iOS", "osVersion": "17.2"},
    "marks": [{"note": "  "}, {"note": "Button overlaps \n"}, {"note": ""}, {"note": "   "}, {"points": []}],
    "console": [{"level": "debug"}, {"level": "warning"}, {"level": "verbose"}, {"level": "error"}, {}],
    "network": [{"status": 404}, {"status": 200, "error": "timeout"}, {"status": 399}, {}],
    "enrichment": {"projectRoot": "/p", "deliveredTo": "Codex"},
    "pendingReview": true,
    "uiSnapshots": [{"t": 0, "tree": {"deep": [[[[1]]]]}}], "attachments": {"frames": [1, 2]}
  })");
  EXPECT_EQ(e.createdAt, Date::fromMicroseconds(1735787045678000));
  // "EXACT" in capitals is not taken as a mode, so the default quick mode stays. "flutter" maps to
  // other.
  EXPECT_EQ(e.mode, CaptureMode::quick);
  EXPECT_EQ(e.platform, Platform::other);
  // The note text is kept untrimmed in the row.
  EXPECT_EQ(e.note, "  Cart  ");
  // Mark notes are trimmed and blank ones dropped, which leaves one note. markCount still counts
  // all five marks, the one without a note included.
  EXPECT_EQ(e.markNotes, std::vector<std::string>{"Button overlaps"});
  EXPECT_EQ(e.markCount, 5);
  EXPECT_EQ(e.appName, "Shop");
  EXPECT_EQ(e.appVersion, "2.1");
  EXPECT_EQ(e.appBuild, "7");
  EXPECT_EQ(e.configuration, "Debug");
  // No device name is given, so deviceName is derived from the model identifier.
  EXPECT_EQ(e.deviceName, "iPhone 14 Pro");
  EXPECT_EQ(e.deviceModel, "iPhone15,2");
  EXPECT_EQ(e.osVersion, "17.2");
  EXPECT_EQ(e.consoleCount, 5);
  // consoleCount counts every entry, even the one without a level. consoleProblems counts only
  // warning and error: 2 of 5.
  EXPECT_EQ(e.consoleProblems, 2);
  EXPECT_EQ(e.networkCount, 4);
  // Failed requests are the 404 and the 200 carrying an error. 399 and the empty entry do not
  // count.
  EXPECT_EQ(e.networkFailed, 2);
  EXPECT_EQ(e.projectRoot, "/p");
  // agent is read from enrichment.deliveredTo.
  EXPECT_EQ(e.agent, "Codex");
  EXPECT_TRUE(e.pendingReview);
  // A device name that is given is kept exactly, spaces included.
  EXPECT_EQ(parsed(R"({"device": {"name": "  Lab  phone "}})").deviceName, "  Lab  phone ");
  // "react-native" maps to reactNative, and a null note is accepted.
  EXPECT_EQ(parsed(R"({"mode": "exact", "platform": "react-native", "note": null})").platform, Platform::reactNative);
}

TEST_F(TicketParseTest, LocationAndOtherFiles) {
  // Builds one target object, with rank and source each optional; a null file leaves the source
  // out.
  const auto target = [](const char* rank, const char* file, int line) {
    std::string t = "{";
    if (rank) t += std::string("\"rank\":") + rank + ",";
    if (file) t += std::string("\"source\":{\"file\":\"") + file + "\",\"line\":" + std::to_string(line) + "},";
    t += "\"bounds\":{}}";
    return t;
  };
  const struct {
    std::string json;
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    std::vector<std::string> others;
  } cases[] = {
      {"{\"targets\":[" + target("2", "Cart.tsx", 10) + "," + target("1", nullptr, 0) + "," +
           target("3", "Header.tsx", 0) + "]}",
       "Cart.tsx", 10, {"Header.tsx"}},
      {"{\"targets\":[" + target("2", "Cart.tsx", 0) + "," + target("3", "Header.tsx", 10) + "]}",
       "Cart.tsx", std::nullopt, {"Header.tsx"}},
      {"{\"targets\":[" + target(nullptr, "A.kt", 1) + "," + target(nullptr, "B.kt", 2) + "]}", "A.kt", 1, {"B.kt"}},
      {"{\"targets\":[" + target(nullptr, "A.kt", 1) + "," + target("9", "B.kt", 2) + "]}", "B.kt", 2, {"A.kt"}},
      {R"({"enrichment":{"candidates":[{"file":"C.kt","line":7},{"file":"D.kt","line":9}]}})", "C.kt", 7, {}},
      {R"({"enrichment":{"candidates":[{"file":"C.kt"}]}})", "C.kt", std::nullopt, {}},
      {R"({"enrichment":{"candidates":[{"line":7},{"file":"D.kt","line":9}]}})", std::nullopt, std::nullopt, {}},
      {"{\"targets\":[" + target("1", "A", 1) + "," + target("2", "B", 1) + "," + target("3", "A", 2) + "," +
           target("4", "C", 1) + "],\"enrichment\":{\"code\":{\"file\":\"B\"}}}",
       "A", 1, {"B", "C"}},
      {R"({"enrichment":{"code":{"file":"E.kt"},"candidates":[]}})", std::nullopt, std::nullopt, {"E.kt"}},
  };
  for (const auto& c : cases) {
    const TicketEntry e = parsed(c.json);
    EXPECT_EQ(e.locationFile, c.file) << c.json;
    EXPECT_EQ(e.locationLine, c.line) << c.json;
    EXPECT_EQ(e.otherFiles, c.others) << c.json;
  }
}

TEST_F(TicketParseTest, ImageProbesInOrder) {
  const fs::path folder = root_ / "20250304-050607-K7QZ";
  // Recreates the folder holding only the named images and an empty-object ticket.json, then
  // returns the crop and screenshot names that parse chose.
  const auto probed = [&](std::initializer_list<const char*> names) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* name : names) std::ofstream(folder / name) << "x";
    std::ofstream(folder / "ticket.json") << "{}";
    const TicketEntry e = parse(folder, "20250304-050607-K7QZ");
    return std::pair{e.cropFile, e.screenshotFile};
  };
  using Found = std::pair<std::optional<std::string>, std::optional<std::string>>;
  // crop.png is preferred over crop.jpg. With no screenshot image present, clean.png serves as the
  // screenshot.
  EXPECT_EQ(probed({"crop.jpg", "crop.png", "clean.png"}), Found("crop.png", "clean.png"));
  // With no crop.png, crop.jpg is taken. screenshot.png outranks both clean images.
  EXPECT_EQ(probed({"crop.jpg", "clean.jpg", "clean.png", "screenshot.png"}), Found("crop.jpg", "screenshot.png"));
  // For the screenshot the jpg is probed before the png, the reverse of the crop order.
  EXPECT_EQ(probed({"screenshot.jpg", "screenshot.png"}), Found(std::nullopt, "screenshot.jpg"));
  // clean.jpg alone is enough to serve as the screenshot.
  EXPECT_EQ(probed({"clean.jpg"}), Found(std::nullopt, "clean.jpg"));
  EXPECT_EQ(probed({}), Found(std::nullopt, std::nullopt));
  // The unreadable entry keeps what the probes found.
  std::ofstream(folder / "crop.png") << "x";
  std::ofstream(folder / "ticket.json", std::ios::trunc) << "[]";
  // The folder now holds crop.png and an unreadable ticket.json, and the placeholder entry still
  // carries crop.png.
  EXPECT_EQ(parse(folder, "20250304-050607-K7QZ").cropFile, "crop.png");
}

// A date part of exactly eight digits followed by a time part of six digits gives a UTC instant.
// The id splits at "-", empty parts from doubled or leading dashes are passed over, and anything
// after the time is ignored. The calendar is checked: month 13, 30 February, 29 February in a
// non-leap year, hour 24 and minute 60 give nothing, while the leap day 2024 is accepted. The
// earliest date, 0001-01-01, equals distantPast.
TEST(TicketIndexerDateFromID, Shapes) {
  const struct {
    const char* id;
    std::optional<Date> date;
  } cases[] = {
      {"20250304-050607-K7QZ", march4},
      {"20250304-050607", march4},
      {"--20250304-050607", march4},
      {"20250304--050607-x-y", march4},
      {"2025034-050607-K7QZ", std::nullopt},
      {"20250304050607", std::nullopt},
      {"20250304", std::nullopt},
      {"", std::nullopt},
      {"2025030a-050607", std::nullopt},
      {"20251304-050607", std::nullopt},  // month 13
      {"20250230-050607", std::nullopt},
      {"20250229-050607", std::nullopt},
      {"20240229-235959", Date::fromSecondsSince1970(1709251199)},
      {"20250304-246000", std::nullopt},
      {"-2025030-050607", std::nullopt},  // "-" splits, leaving 7 digits
      {"+2025030-050607", std::nullopt},  // the sign takes a digit's place
      {"00010101-000000", TicketIndexer::distantPast},
  };
  // The id is streamed into the failure message to name the failing shape.
  for (const auto& c : cases) EXPECT_EQ(dateFromID(c.id), c.date) << c.id;
}

}  // namespace
}  // namespace Kestrel::TicketIndexerLightTests
