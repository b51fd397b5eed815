/*
 * Tests for ClipShelf. Its remove takes elements out of a vector by id and returns each with the
 * index it held, and its restore puts such records back so the list is rebuilt. Elements may
 * expose their id as a field or through an id() function. A seeded random test checks the round
 * trip and a repeated restore, and the last test covers the undo window and the text helpers.
 */
#include "KestrelCore/Capture/ClipShelf.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

namespace Kestrel::ClipShelfTests {
namespace {

// Exposes its id as a plain field, unlike Group.
struct Clip {
  int id;
  std::string title;
  bool operator==(const Clip&) const = default;
};

// An element that names itself through a function.
class Group {
 public:
  explicit Group(std::string name) : name_(std::move(name)) {}
  const std::string& id() const { return name_; }
  bool operator==(const Group&) const = default;

 private:
  std::string name_;
};

std::vector<Clip> clips(std::vector<int> ids) {
  std::vector<Clip> list;
  for (int id : ids) list.push_back(Clip{id, "clip " + std::to_string(id)});
  return list;
}

std::vector<int> idsOf(const std::vector<Clip>& list) {
  std::vector<int> out;
  for (const Clip& clip : list) out.push_back(clip.id);
  return out;
}

TEST(ClipShelf, RemovesByIdAndRestoresInPlace) {
  std::vector<Clip> list = clips({1, 2, 3, 4, 5});
  // Id 9 is not in the list and is skipped. The records come in list order with the indices held
  // before removal, 1 and 3.
  const auto removed = ClipShelf::remove(std::set<int>{4, 2, 9}, list);
  EXPECT_EQ(idsOf(list), (std::vector<int>{1, 3, 5}));
  ASSERT_EQ(removed.size(), 2U);
  EXPECT_EQ(removed[0], (ClipShelf::Removed<Clip>{Clip{2, "clip 2"}, 1}));
  EXPECT_EQ(removed[1], (ClipShelf::Removed<Clip>{Clip{4, "clip 4"}, 3}));

  // Given in any order, they go back lowest position first.
  ClipShelf::restore(std::vector<ClipShelf::Removed<Clip>>{removed[1], removed[0]}, list);
  EXPECT_EQ(list, clips({1, 2, 3, 4, 5}));

  std::vector<Clip> shorter = clips({1});
  // A position past the end of a shorter list appends, so {1} becomes {1, 4}.
  ClipShelf::restore(std::vector<ClipShelf::Removed<Clip>>{removed[1]}, shorter);
  EXPECT_EQ(idsOf(shorter), (std::vector<int>{1, 4}));

  std::vector<Group> groups = {Group("a"), Group("b")};
  // Group's id comes from its id() function.
  const auto gone = ClipShelf::remove(std::set<std::string>{"a"}, groups);
  EXPECT_EQ(groups, (std::vector<Group>{Group("b")}));
  ClipShelf::restore(gone, groups);
  EXPECT_EQ(groups, (std::vector<Group>{Group("a"), Group("b")}));
}

TEST(ClipShelf, RestoringAnyRemovalGivesTheListBackAndTwiceChangesNothing) {
  // The fixed seed keeps every run's lists the same.
  std::mt19937 random(20241216);
  for (int round = 0; round < 500; ++round) {
    const int size = static_cast<int>(random() % 8);
    std::vector<int> ids;
    // Each id is i * 10 plus a digit, so the ids are distinct and increasing.
    for (int i = 0; i < size; ++i) ids.push_back(i * 10 + static_cast<int>(random() % 10));
    const std::vector<Clip> original = clips(ids);
    std::set<int> chosen;
    for (int id : ids) {
      if (random() % 2) chosen.insert(id);
    }
    std::vector<Clip> list = original;
    const auto removed = ClipShelf::remove(chosen, list);
    ASSERT_EQ(removed.size(), chosen.size());
    ASSERT_EQ(list.size(), original.size() - chosen.size());
    ClipShelf::restore(removed, list);
    ASSERT_EQ(list, original) << "round " << round;
    // Restoring records whose elements are already back leaves the list unchanged.
    ClipShelf::restore(removed, list);
    ASSERT_EQ(list, original) << "round " << round << ", twice";
  }
}

TEST(ClipShelf, UndoWindowAndTexts) {
  const Date offered = Date::fromSecondsSince1970(1'750'000'000);
  const auto later = [&](double s) {
    return Date::fromMicroseconds(offered.microsecondsSince1970 + static_cast<std::int64_t>(s * 1e6));
  };
  // Undo is open for under 6 s after the offer: 5.9 s passes and 6 s does not.
  EXPECT_TRUE(ClipShelf::canUndo(offered, later(5.9)));
  EXPECT_FALSE(ClipShelf::canUndo(offered, later(6)));
  // When the offer time is later than now, undo is still allowed.
  EXPECT_TRUE(ClipShelf::canUndo(later(60), offered));  // offered in the future

  EXPECT_EQ(ClipShelf::discardedLine(1), "Discarded 1 clip");
  EXPECT_EQ(ClipShelf::discardedLine(2), "Discarded 2 clips");
  EXPECT_EQ(ClipShelf::countLine(0), "0 clips to review");
  EXPECT_EQ(ClipShelf::countLine(1), "1 clip to review");
  // No names gives "Clip", one name is used as it is, and several give a device count.
  EXPECT_EQ(ClipShelf::rowTitle({}), "Clip");
  EXPECT_EQ(ClipShelf::rowTitle({"Pixel 8"}), "Pixel 8");
  EXPECT_EQ(ClipShelf::rowTitle({"a", "b", "c"}), "3 devices");
  // Zero and one both read "Discard", two read "Discard both", and more give the count.
  EXPECT_EQ(ClipShelf::discardLabel(0), "Discard");
  EXPECT_EQ(ClipShelf::discardLabel(1), "Discard");
  EXPECT_EQ(ClipShelf::discardLabel(2), "Discard both");
  EXPECT_EQ(ClipShelf::discardLabel(5), "Discard all 5");
}

}  // namespace
}  // namespace Kestrel::ClipShelfTests
