/*
 * Tests the record of a repair that ran and the history that holds those records. A record has an
 * id, repair, time, seen and quiet flags and an optional detail. The history keeps records newest
 * first and trims to eight when it inserts. A repeat of the same repair within a minute refreshes
 * the newest match instead of adding a record. It reports the unseen record and the visible ones,
 * skipping quiet records. at and record build records at seconds relative to one fixed base, so
 * cases read as offsets.
 */
#include <nlohmann/json.hpp>

#include "KestrelCore/Doctor/DoctorRepairHistory.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DoctorRepairHistoryTests {
namespace {

using namespace TestSupport;

// The fixed base keeps every case on the same clock, so small negative offsets such as -30 are
// valid times.
Date at(double seconds) { return Date::fromSecondsSince1970(1'800'000'000 + seconds); }

DoctorRepairRecord record(DoctorRepair repair, double seconds, bool quiet = false) {
  // record passes no detail and no id, so each record gets its own generated id.
  return DoctorRepairRecord::make(repair, std::nullopt, at(seconds), quiet);
}

// Ten records of different repairs or far apart, newest first.
std::vector<DoctorRepairRecord> ten() {
  std::vector<DoctorRepairRecord> records;
  // Times run 10000, 9000 down to 1000, so each pair is far more than a minute apart and index 0
  // is newest.
  for (int i = 0; i < 10; ++i) records.push_back(record(DoctorRepair::restartMCP, 1000.0 * (10 - i)));
  return records;
}

// A quiet record starts already seen, and a loud one does not. Ids are UUID text and differ
// between records.
TEST(DoctorRepairRecord, AQuietRecordStartsSeen) {
  const DoctorRepairRecord quiet = record(DoctorRepair::cleanRecordings, 0, true);
  const DoctorRepairRecord loud = record(DoctorRepair::restoreAgents, 0);
  EXPECT_TRUE(quiet.seen);
  EXPECT_FALSE(loud.seen);
  EXPECT_EQ(loud.text(), "Reconnected an agent");
  EXPECT_TRUE(UUID::isText(loud.id));
  EXPECT_NE(loud.id, quiet.id);
}

// The fifth argument fixes the id, so the encoded text can be compared exactly. The time is
// written with milliseconds in UTC, and an absent detail is left out.
TEST(DoctorRepairRecord, JSONFormLeavesAnAbsentDetailOutAndRefusesWhatIsNoRecord) {
  const DoctorRepairRecord bare =
      DoctorRepairRecord::make(DoctorRepair::restoreAgents, std::nullopt, Date::fromMicroseconds(0), false,
                               "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
  EXPECT_EQ(compact(bare), R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","repair":"restore_agents",)"
                           R"("at":"1970-01-01T00:00:00.000Z","seen":false,"quiet":false})");
  DoctorRepairRecord detailed = bare;
  detailed.detail = "Cursor, Zed";
  expectRoundTrip(bare);
  expectRoundTrip(detailed);
  EXPECT_EQ(detailed.text(), "Reconnected Cursor, Zed");

  const nlohmann::json base = nlohmann::json::parse(compact(bare));
  nlohmann::json withNull = base;
  withNull["detail"] = nullptr;
  // A null detail reads the same as an absent one.
  EXPECT_EQ(decode<DoctorRepairRecord>(withNull.dump()), bare);

  const struct {
    const char* key;
    nlohmann::json value;
  } broken[] = {
      {"id", "not-a-uuid"}, {"id", "E621E1F8C36C495A93FC0C247A3E6E5F"},
      {"id", nullptr},      {"repair", "Restore_agents"},
      {"repair", 5},        {"at", "yesterday"},
      {"seen", nullptr},    {"quiet", "false"},
      {"detail", 3},
  };
  // Each change puts one field in a form that is not a record field: an id that is not hyphenated
  // UUID text or is null, a repair in other case or a number, an unreadable time, a null seen, a
  // quoted quiet, a numeric detail.
  for (const auto& b : broken) {
    nlohmann::json changed = base;
    changed[b.key] = b.value;
    (void)decodeError<DoctorRepairRecord>(changed.dump());
  }
  // These five keys are required; detail is the only optional field.
  for (const char* key : {"id", "repair", "at", "seen", "quiet"}) {
    nlohmann::json removed = base;
    removed.erase(key);
    EXPECT_EQ(decodeError<DoctorRepairRecord>(removed.dump()).kind(), DecodingError::Kind::keyNotFound) << key;
  }
  // Either case of hexadecimal digits is a UUID text.
  nlohmann::json lower = base;
  lower["id"] = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
  EXPECT_EQ(decode<DoctorRepairRecord>(lower.dump()).id, "e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
}

// A repeat of the same repair less than 60 s from the newest match, before or after, refreshes
// that record. Its time becomes the new one's while its id, detail and seen flag are kept, so a
// refresh does not mark it unseen again. At exactly 60 s, or for another repair, the new record is
// inserted at the front.
TEST(DoctorRepairHistory, AddRefreshesARepeatWithinAMinuteEitherSide) {
  const struct {
    const char* name;
    DoctorRepair repair;
    double seconds;
    bool refreshes;
  } cases[] = {
      {"59 s later", DoctorRepair::restartMCP, 59, true},
      {"30 s earlier", DoctorRepair::restartMCP, -30, true},
      {"60 s later", DoctorRepair::restartMCP, 60, false},
      {"60 s earlier", DoctorRepair::restartMCP, -60, false},
      {"another repair", DoctorRepair::reconnectRelay, 1, false},
  };
  for (const auto& c : cases) {
    DoctorRepairHistory history;
    DoctorRepairRecord first = record(DoctorRepair::restartMCP, 0);
    first.detail = "kept";
    history.add(first);
    history.markSeen();
    const DoctorRepairRecord next = record(c.repair, c.seconds);
    history.add(next);
    if (c.refreshes) {
      ASSERT_EQ(history.records.size(), 1u) << c.name;
      DoctorRepairRecord expected = first;
      expected.seen = true;
      expected.at = next.at;
      EXPECT_EQ(history.records[0], expected) << c.name;
    } else {
      ASSERT_EQ(history.records.size(), 2u) << c.name;
      EXPECT_EQ(history.records[0], next) << c.name;
    }
  }

  // The newest match is the one refreshed.
  DoctorRepairHistory history;
  history.add(record(DoctorRepair::restartMCP, 0));
  history.add(record(DoctorRepair::restartMCP, 100));
  history.add(record(DoctorRepair::restartMCP, 50));
  ASSERT_EQ(history.records.size(), 2u);
  EXPECT_EQ(history.records[0].at, at(50));
  EXPECT_EQ(history.records[1].at, at(0));
}

// make keeps the first eight of a newest-first list, while decoding keeps all ten. A refreshing
// add does not trim either. Only an insert cuts the list back to eight.
TEST(DoctorRepairHistory, KeepsEightNewestButDecodingKeepsAllUntilAnInsert) {
  const std::vector<DoctorRepairRecord> records = ten();
  const DoctorRepairHistory made = DoctorRepairHistory::make(records);
  EXPECT_EQ(made.records, std::vector(records.begin(), records.begin() + 8));

  DoctorRepairHistory decoded = decode<DoctorRepairHistory>(compact(DoctorRepairHistory{records}));
  EXPECT_EQ(decoded.records, records);
  // 10010 is 10 s after the newest record, at 10000, so that record is refreshed and the count
  // stays ten.
  decoded.add(record(DoctorRepair::restartMCP, 10'010));  // refreshes the newest
  EXPECT_EQ(decoded.records.size(), 10u);
  const DoctorRepairRecord inserted = record(DoctorRepair::cleanRecordings, 20'000);
  decoded.add(inserted);
  // The new record plus records[0] to records[6] make eight, so records[7] and later are gone.
  ASSERT_EQ(decoded.records.size(), 8u);
  EXPECT_EQ(decoded.records.front(), inserted);
  EXPECT_EQ(decoded.records.back(), records[6]);

  DoctorRepairHistory full = made;
  // The history from make already holds eight, so one insert still leaves eight and drops the
  // oldest.
  full.add(record(DoctorRepair::reindexProject, 50'000));
  EXPECT_EQ(full.records.size(), 8u);
  EXPECT_EQ(full.records.back(), records[6]);

  EXPECT_EQ(decodeError<DoctorRepairHistory>("{}").kind(), DecodingError::Kind::keyNotFound);
  // A record with missing fields reports its error path from the records key and index.
  EXPECT_EQ(decodeError<DoctorRepairHistory>(R"({"records":[{}]})").path().substr(0, 10), "records[0]");
}

// unseen gives the one record that is neither seen nor quiet. visible lists every non-quiet record
// newest first, seen or not. Marking all seen clears unseen but hides nothing from visible.
TEST(DoctorRepairHistory, UnseenAndVisibleSkipQuietRecords) {
  DoctorRepairHistory history;
  EXPECT_EQ(history.unseen(), std::nullopt);
  const DoctorRepairRecord loud = record(DoctorRepair::restartMCP, 0);
  const DoctorRepairRecord quiet = record(DoctorRepair::cleanRecordings, 100, true);
  DoctorRepairRecord notQuietButSeen = record(DoctorRepair::reconnectRelay, 200);
  notQuietButSeen.seen = true;
  history.add(loud);
  history.add(quiet);
  history.add(notQuietButSeen);
  EXPECT_EQ(history.unseen(), loud);
  EXPECT_EQ(history.visible(), (std::vector{notQuietButSeen, loud}));
  history.markSeen();
  EXPECT_EQ(history.unseen(), std::nullopt);
  EXPECT_EQ(history.visible().size(), 2u);
}

}  // namespace
}  // namespace Kestrel::DoctorRepairHistoryTests
