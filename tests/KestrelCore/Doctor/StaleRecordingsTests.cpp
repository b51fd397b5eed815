/*
 * Checks two staleness rules. StaleRecordings::select filters recording folder names down to those
 * no running process owns, and it calls the isRunning callback only for names with a readable
 * process ID. IndexStaleness::isStale judges an index from its build date, the current date and
 * each file's modification date, where a missing date means the file vanished.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Doctor/IndexStaleness.hpp"
#include "KestrelCore/Doctor/StaleRecordings.hpp"

namespace Kestrel::StaleRecordingsTests {
namespace {

TEST(StaleRecordings, SelectsFoldersNoRunningProcessOwnsAndAsksOnlyAboutProcessIDs) {
  std::vector<std::int32_t> asked;
  const auto isRunning = [&](std::int32_t pid) {
    asked.push_back(pid);
    return pid == 123;
  };
  // Traced from the expectations. "screen" and any "win-" or "display-" name whose ID is
  // unreadable or beyond 32 bits are selected without a question. That covers a missing field,
  // letters, a bare or doubled sign, and 99999999999. A single leading plus is read. "win-123-7"
  // is dropped because 123 runs, and "screen-1", "Screen", "recording-1-2" and "window-1-2" are
  // dropped unasked.
  const std::vector<std::string> names = {
      "screen",        "screen-1",      "Screen",        "win-123-7",         "display-42-0", "win-123",
      "display--5",    "win-abc-1",     "win-99999999999-1", "win-+42-1",     "recording-1-2", "window-1-2",
      "display-2147483648-1", "win-+-1", "win-++1-2",
  };
  EXPECT_EQ(StaleRecordings::select(names, isRunning),
            (std::vector<std::string>{"screen", "display-42-0", "win-123", "display--5", "win-abc-1",
                                      "win-99999999999-1", "win-+42-1", "display-2147483648-1", "win-+-1",
                                      "win-++1-2"}));
  // The order follows the names: 123 comes from "win-123-7", and 42 from "display-42-0" and then
  // "win-+42-1".
  EXPECT_EQ(asked, (std::vector<std::int32_t>{123, 42, 42}));

  asked.clear();
  // 2147483647 is the largest 32-bit ID, "+0" reads as 0, and the part after the second dash need
  // not be a number.
  EXPECT_EQ(StaleRecordings::select({"win-2147483647-a", "display-+0-b"}, isRunning),
            (std::vector<std::string>{"win-2147483647-a", "display-+0-b"}));
  EXPECT_EQ(asked, (std::vector<std::int32_t>{2147483647, 0}));
}

TEST(IndexStaleness, OldEnoughAndAFileChangedOrVanished) {
  using File = IndexStaleness::File;
  // Every date is an offset from this fixed build time, so ages and file changes are plain second
  // counts.
  const Date indexed = Date::fromSecondsSince1970(1'800'000'000);
  const auto after = [&](double seconds) { return Date::fromSecondsSince1970(1'800'000'000 + seconds); };
  const std::vector<File> changed = {{after(0)}, {after(5000)}};
  struct Case {
    double age;
    std::vector<File> files;
    bool stale;
  };
  // From the rows: an index must be at least 120 seconds old to be stale, and a negative age never
  // is. A file date up to one second after the build is not a change, while 1.5 seconds is. A
  // vanished file counts as a change, and an empty file list never makes the index stale.
  const Case cases[] = {
      {119, changed, false},       // too young, whatever changed
      {120, changed, true},
      {-10, changed, false},       // built after now
      {120, {{after(1)}}, false},  // exactly one second later is the same moment for file dates
      {120, {{after(1.5)}}, true},
      {120, {{after(-30)}, {std::nullopt}}, true},  // a file that vanished
      {119, {{std::nullopt}}, false},
      {1e6, {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexStaleness::isStale(indexed, c.files, after(c.age)), c.stale) << c.age;
}

}  // namespace
}  // namespace Kestrel::StaleRecordingsTests
