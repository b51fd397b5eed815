/*
 * Checks the texts a TicketEntry derives from its fields: title, location, device and system
 * lines, the status label, the fixedInText duration wording and the folded searchText. It then
 * checks the JSON round trip. Status is chosen in a fixed order: a fix record, then the reported
 * status, then pending review, then the agent, with "Saved" when none is set. searchText and
 * markCount are derived once by TicketEntry::make and stored. Encoding drops `reported`, and
 * decoding takes a stored searchText as it stands.
 */
#include "KestrelCore/TicketStore/TicketEntry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::TicketEntryTests {
namespace {

// Fills in an id and app name only where the caller left them empty. It then goes through
// TicketEntry::make, so searchText and markCount are derived as they are for real entries and
// every search text ends with the same app and id.
TicketEntry entry(TicketEntry fields = {}) {
  if (fields.id.empty()) fields.id = "20250101-120000-AB12";
  if (fields.appName.empty()) fields.appName = "Shop";
  return TicketEntry::make(std::move(fields));
}

TEST(TicketEntry, DerivedTexts) {
  // The note holds only a space, a newline and a space, so it counts as blank and the title falls
  // back to the first mark note.
  TicketEntry e = entry({.note = " \n ", .markNotes = {"Button overlaps", "Wrong colour"}});
  EXPECT_EQ(e.title(), "Button overlaps");
  e.markNotes = {};
  // A blank note with no mark notes gives no title at all, not an empty one.
  EXPECT_EQ(e.title(), std::nullopt);
  e.markNotes = {"", "second"};
  EXPECT_EQ(e.title(), "");  // the first mark note as stored, even empty
  e.note = "  Pay fails\n";
  // A non-blank note outranks the mark notes and is trimmed at both ends, including the trailing
  // newline.
  EXPECT_EQ(e.title(), "Pay fails");

  e.locationFile = "/work/shop/src/CartScreen.tsx";
  e.locationLine = 42;
  // Only the last path component is kept, with ":line" appended when a line is set.
  EXPECT_EQ(e.location(), "CartScreen.tsx:42");
  e.locationLine.reset();
  EXPECT_EQ(e.location(), "CartScreen.tsx");
  e.locationFile = "src/screens/";
  // A trailing slash is skipped, so the last non-empty component, "screens", is used.
  EXPECT_EQ(e.location(), "screens");
  e.locationFile.reset();
  e.locationLine = 3;
  // A line number without a file gives no location.
  EXPECT_EQ(e.location(), std::nullopt);

  e.deviceName = "   ";
  e.deviceModel = "iPhone 15 Pro";
  // A device name made only of blanks falls back to the model.
  EXPECT_EQ(e.deviceLine(), "iPhone 15 Pro");
  e.deviceName = "\u00A0Test iPhone\t";
  // The non-breaking space and the tab count as blanks and are trimmed.
  EXPECT_EQ(e.deviceLine(), "Test iPhone");
  e.deviceName = "\nLab\n";
  EXPECT_EQ(e.deviceLine(), "\nLab\n");  // line breaks are not blanks

  e.osName = "iOS";
  e.osVersion = "";
  // An empty version is dropped, so no trailing space is left after the name.
  EXPECT_EQ(e.systemLine(), "iOS");
  e.osVersion = "17.2";
  EXPECT_EQ(e.systemLine(), "iOS 17.2");
  e.osName.reset();
  EXPECT_EQ(e.systemLine(), "17.2");
  e.osVersion.reset();
  EXPECT_EQ(e.systemLine(), std::nullopt);
}

TEST(TicketEntry, StatusPrecedenceAndLabels) {
  using Kind = TicketStatus::Kind;
  // pendingReview outranks a set agent.
  TicketEntry e = entry({.agent = "Claude Code", .pendingReview = true});
  EXPECT_EQ(e.status(), TicketStatus::of(Kind::waitingReview));
  EXPECT_EQ(e.status().label(), "Waiting for review");
  e.pendingReview = false;
  // With review cleared and nothing reported, a set agent alone means the ticket was sent to that
  // agent.
  EXPECT_EQ(e.status(), TicketStatus::sent("Claude Code"));
  EXPECT_EQ(e.status().label(), "Sent");
  EXPECT_EQ(e.agentName(), "Claude Code");

  e.reported = TicketStatus::sent("Codex");
  e.agent = "Cursor";
  // A reported sent status names its own agent, and agentName prefers it over the `agent` field.
  EXPECT_EQ(e.agentName(), "Codex");
  e.reported = TicketStatus::of(Kind::sending);
  EXPECT_EQ(e.status().label(), "Sending");
  // A reported status that names no agent leaves agentName to the `agent` field.
  EXPECT_EQ(e.agentName(), "Cursor");
  e.reported = TicketStatus::of(Kind::copied);
  EXPECT_EQ(e.status().label(), "Copied");
  // Copied and sending never count as fixed.
  EXPECT_FALSE(e.isFixed());

  e.fixed = TicketFixed{};
  // A fix record outranks the reported status. Without seconds on the record, the status carries
  // no duration and the label has none.
  EXPECT_EQ(e.status(), TicketStatus::fixed(std::nullopt));
  EXPECT_EQ(e.status().label(), "Fixed");
  EXPECT_TRUE(e.isFixed());
  e.reported = TicketStatus::fixed(125);
  // The record has no seconds, so the reported fixed status supplies 125 s, worded as 2 min 5 s.
  EXPECT_EQ(e.status().label(), "Fixed in 2 min 5 s");
  e.fixed->seconds = 30;
  EXPECT_EQ(e.status().label(), "Fixed in 30 s");  // the done mark's own duration wins

  TicketEntry fresh = entry();
  // An entry with no status source set at all is labelled "Saved".
  EXPECT_EQ(fresh.status().label(), "Saved");
  fresh.reported = TicketStatus::fixed(std::nullopt);
  // A reported fixed status alone makes isFixed true, with no fix record present.
  EXPECT_TRUE(fresh.isFixed());
  EXPECT_NE(TicketStatus::sent("a"), TicketStatus::sent("b"));
  // Statuses compare by their payload as well: the agent name, or the duration, including whether
  // it is absent.
  EXPECT_NE(TicketStatus::fixed(1), TicketStatus::fixed(std::nullopt));
}

TEST(TicketEntry, FixedInText) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Under a minute, seconds are rounded half up with a floor of 1 s, so 0, negatives, 0.49, NaN
  // and -inf all read "1 s". 59.5 rounds up to a whole minute. From one minute on, leftover
  // seconds are shown, as in 90 giving "1 min 30 s". 599.5 rounds to 600, and from ten minutes on
  // the seconds are dropped, so 659 reads "10 min". Infinity and 1e300 give the same capped minute
  // count.
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {0, "Fixed in 1 s"},       {-3, "Fixed in 1 s"},          {0.49, "Fixed in 1 s"},
      {1.5, "Fixed in 2 s"},     {59.4, "Fixed in 59 s"},       {59.5, "Fixed in 1 min"},
      {90, "Fixed in 1 min 30 s"}, {120, "Fixed in 2 min"},     {599, "Fixed in 9 min 59 s"},
      {599.5, "Fixed in 10 min"}, {659, "Fixed in 10 min"},     {3600, "Fixed in 60 min"},
      {nan, "Fixed in 1 s"},     {-inf, "Fixed in 1 s"},        {inf, "Fixed in 153722867280912930 min"},
      {1e300, "Fixed in 153722867280912930 min"},
  };
  // The seconds value is streamed into the failure message, so a failing case can be told apart.
  for (const auto& c : cases) EXPECT_EQ(fixedInText(c.seconds), c.text) << c.seconds;
}

TEST(TicketEntry, SearchTextIsFoldedOnce) {
  // Folding lowercases text and strips diacritics, so "Café Menü" becomes "cafe menu". The parts
  // are joined by newlines, with the app name and id added after the note.
  TicketEntry e = entry({.note = "Café Menü"});
  EXPECT_EQ(e.searchText, "cafe menu\nshop\n20250101-120000-ab12");

  // Full-width letters fold to plain ones. The order shown is: note, mark notes, location, full
  // file path, other files, app, device name, model, agent, id.
  TicketEntry full = entry({.note = "Ｐａｙ",
                            .markNotes = {"ÉCRAN"},
                            .locationFile = "/src/Cart.tsx",
                            .locationLine = 4,
                            .otherFiles = {"B.kt"},
                            .deviceName = "Lab Phone",
                            .deviceModel = "Pixel 8",
                            .agent = "Codex"});
  EXPECT_EQ(full.searchText,
            "pay\necran\ncart.tsx:4\n/src/cart.tsx\nb.kt\nshop\nlab phone\npixel 8\ncodex\n20250101-120000-ab12");

  // markCount defaults to the number of mark notes. A count passed as make's second argument
  // overrides it: 5, although there are only two notes.
  EXPECT_EQ(entry({.markNotes = {"a", "b"}}).markCount, 2);
  EXPECT_EQ(TicketEntry::make({.markNotes = {"a", "b"}}, 5).markCount, 5);
}

TEST(TicketEntry, JSONLeavesReportedOutAndKeepsSearchText) {
  // Every optional field is set so that the round trip covers each of them.
  TicketEntry e = entry({.note = "Crash",
                         .locationFile = "a/b.swift",
                         .locationLine = 3,
                         .projectRoot = "/p",
                         .appVersion = "1",
                         .appBuild = "2",
                         .configuration = "Debug",
                         .deviceName = "Pad",
                         .deviceModel = "iPad8,1",
                         .osName = "iPadOS",
                         .osVersion = "17",
                         .agent = "Codex",
                         .cropFile = "crop.png",
                         .screenshotFile = "screenshot.jpg"});
  e.fixed = TicketFixed{Date::fromSecondsSince1970(1741064767), 12, "Done"};
  e.reported = TicketStatus::of(TicketStatus::Kind::copied);
  const std::string json = KestrelJSON::encoder(false).encode(e);
  // `reported` is never written to the JSON.
  EXPECT_EQ(json.find("reported"), std::string::npos);
  TicketEntry back = KestrelJSON::decoder().decode<TicketEntry>(json);
  // The decoded entry therefore differs until `reported` is copied back. After that, equality and
  // hash both match.
  EXPECT_NE(back, e);
  EXPECT_FALSE(back.reported);
  back.reported = e.reported;
  EXPECT_EQ(back, e);
  EXPECT_EQ(back.hashValue(), e.hashValue());

  auto object = nlohmann::json::parse(json);
  EXPECT_EQ(object.size(), 29u);  // every field but `reported`
  object["searchText"] = "anything";
  object["unknown"] = 1;
  // A stored searchText is kept rather than recomputed from the fields, and unknown keys are
  // ignored.
  EXPECT_EQ(KestrelJSON::decoder().decode<TicketEntry>(object.dump()).searchText, "anything");

  // Each of these keys is required, and removing any one of them makes decoding throw
  // DecodingError.
  for (const char* key : {"id", "createdAt", "markNotes", "platform", "searchText"}) {
    auto missing = nlohmann::json::parse(json);
    missing.erase(key);
    EXPECT_THROW(KestrelJSON::decoder().decode<TicketEntry>(missing.dump()), DecodingError) << key;
  }
  auto wrongType = nlohmann::json::parse(json);
  wrongType["markCount"] = "2";
  // markCount must be a JSON number; a numeric string is rejected, not converted.
  EXPECT_THROW(KestrelJSON::decoder().decode<TicketEntry>(wrongType.dump()), DecodingError);
}

}  // namespace
}  // namespace Kestrel::TicketEntryTests
