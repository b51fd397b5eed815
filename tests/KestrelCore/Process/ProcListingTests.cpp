/*
 * Checks that ProcListing parses /proc stat lines into entries and lists a process folder tree.
 * Folders whose names are not numbers are skipped, and so are entries whose stat cannot be read or
 * names another process.
 */
#include "KestrelCore/Process/ProcListing.hpp"

#include <gtest/gtest.h>

#include "TestSupport/FakeProcTree.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::ProcListingTests {
namespace {

using Entry = ProcListing::Entry;

// The name runs from the first "(" to the last ")", so it may hold parentheses and may be empty,
// and a byte that is not UTF-8 becomes U+FFFD. An Entry holds the pid, the state, the parent, the
// terminal field (the fourth number after the state) and the name.
TEST(ProcListing, ReadsStatLines) {
  const std::vector<std::pair<std::string_view, std::optional<Entry>>> cases = {
      {"1 (systemd) S 0 1 1 0 -1 4194560 0\n", Entry{1, 'S', 0, 0, "systemd"}},
      {"42 (a) Z (b)) R 7 42 42 34817 42 0", Entry{42, 'R', 7, 34817, "a) Z (b)"}},
      {"43 () Z 1 43 43 0", Entry{43, 'Z', 1, 0, ""}},
      {"44 (x\xFF) S 1 44 44 0", Entry{44, 'S', 1, 0, "x\xEF\xBF\xBD"}},
      {"45 (x) SS 1 45 45 0", std::nullopt},  // a state is one letter
      {"46 (x) S 1 46 46", std::nullopt},     // no terminal field
      {"x (x) S 1 1 1 0", std::nullopt},
      {"47 x) S 1 47 47 0", std::nullopt},
      {"48 (x S 1 48 48 0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(ProcListing::parseStat(line), expected) << line;
}

TEST(ProcListing, ListsEveryProcessWithItsStateInIdOrder) {
  using namespace std::string_view_literals;
  TestSupport::TemporaryFolder folder("proc-listing");
  const TestSupport::FakeProcTree proc(folder.path());
  proc.add("200", "200 (node) S 1 200 200 34816 -1 0\n", "node\0"sv);
  proc.add("31", "31 (gone) Z 1 31 31 0 -1 0\n", ""sv);
  proc.add("4", "garbage", "x\0"sv);
  // This stat names pid 6 inside folder 5.
  proc.add("5", "6 (other) S 1 6 6 0 -1 0\n", "x\0"sv);
  proc.add("self", "1 (init) S 0 1 1 0 -1 0\n", "init\0"sv);

  const std::optional<ProcListing::Table> table = ProcListing::Table::open(folder.path());
  ASSERT_TRUE(table);
  // Ids sort as numbers rather than as text, and "self" is left out; 4 and 5 have ids but no
  // entries.
  EXPECT_EQ(table->processIDs(), (std::vector<std::int32_t>{4, 5, 31, 200}));
  const std::vector<Entry> expected = {{31, 'Z', 1, 0, "gone"}, {200, 'S', 1, 34816, "node"}};
  EXPECT_EQ(table->entries(), expected);
  EXPECT_TRUE(expected.front().isZombie());
  // Arguments split at each NUL, and an empty argument between two NULs is kept.
  EXPECT_EQ(ProcListing::splitArguments("a\0\0b"sv), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(ProcListing::splitArguments(""), std::vector<std::string>{});
  EXPECT_FALSE(ProcListing::Table::open(folder.path() / "missing"));
}

}  // namespace
}  // namespace Kestrel::ProcListingTests
