#include "KestrelCore/Agents/RecentMerge.hpp"

#include <gtest/gtest.h>

namespace Kestrel::RecentMergeTests {
namespace {

// A recent item: `detail` is what a partial item lacks; `tag` tells apart
// items of one key so that a test sees which one came through.
struct Item {
  std::string key;
  int date = 0;
  std::string tag;
  bool keeps = false;
  std::string detail;

  std::string mergeKey() const { return key; }
  int sortDate() const { return date; }
  bool keepsWhenUnlisted() const { return keeps; }
  bool isPartial() const { return detail.empty(); }
  Item merged(const Item& twin) const {
    Item completed = *this;
    completed.detail = twin.detail;
    return completed;
  }
  bool operator==(const Item&) const = default;
};
static_assert(RecentMergeable<Item>);

// "key/tag" of each item, for readable failures.
std::vector<std::string> labels(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& item : items) out.push_back(item.key + "/" + item.tag + (item.detail.empty() ? "" : "+"));
  return out;
}

TEST(RecentMerge, NewItemsLeadAndTheRestRunsNewestFirst) {
  const std::vector<Item> current = {
      {"new", 1, "shown"},                      // created while the listing loaded, older than all
      {"a", 50, "shown", false, "details"},     // its fresh twin is partial
      {"b", 40, "shown"},                       // partial; its fresh twin is complete
      {"c", 30, "shown", true},                 // missing from the listing, asks to stay
      {"d", 20, "shown", false},                // missing from the listing
      {"e", 60, "shown", false, "details"},     // twin of both fresh "e"s; a later "e" is no twin
      {"e", 60, "later", false, "other"},
      {"f", 70, "shown"},                       // both partial
  };
  const std::vector<Item> loaded = {
      {"new", 90, "fresh"}, {"a", 55, "fresh"}, {"b", 45, "fresh", false, "own"}, {"e", 65, "fresh"},
      {"e", 30, "again"},   {"f", 30, "fresh"}, {"g", 30, "fresh"},
  };
  const std::set<std::string> known = {"a", "b", "c", "d", "e", "f"};
  // Dated 30: the fresh "e", "f" and "g" in listing order, then the survivor.
  const std::vector<std::string> expected = {"new/shown", "e/fresh+", "a/fresh+", "b/fresh+",
                                             "e/again+",  "f/fresh",  "g/fresh",  "c/shown"};
  EXPECT_EQ(labels(RecentMerge::merge(current, loaded, known, 100)), expected);
  EXPECT_EQ(RecentMerge::merge(current, loaded, known, 100)[2].detail, "details");
  EXPECT_EQ(RecentMerge::merge(current, loaded, known, 100)[3].detail, "own");  // a complete fresh item as it is

  EXPECT_EQ(labels(RecentMerge::merge(current, loaded, known, 2)), (std::vector<std::string>{"new/shown", "e/fresh+"}));
  EXPECT_TRUE(RecentMerge::merge(current, loaded, known, 0).empty());
}

TEST(RecentMerge, EqualDatesPutFreshItemsBeforeSurvivors) {
  const std::vector<Item> current = {{"s1", 10, "shown", true}, {"s2", 10, "shown", true}};
  const std::vector<Item> loaded = {{"f1", 10, "fresh"}, {"f2", 10, "fresh"}};
  const std::vector<std::string> expected = {"f1/fresh", "f2/fresh", "s1/shown", "s2/shown"};
  EXPECT_EQ(labels(RecentMerge::merge(current, loaded, {"s1", "s2"}, 10)), expected);
}

TEST(RecentMerge, NewItemsAloneCanFillTheLimit) {
  const std::vector<Item> current = {{"x", 1, "shown"}, {"y", 2, "shown"}, {"x", 3, "again"}};
  const std::vector<Item> loaded = {{"z", 9, "fresh"}};
  EXPECT_EQ(labels(RecentMerge::merge(current, loaded, {}, 2)), (std::vector<std::string>{"x/shown", "y/shown"}));
  EXPECT_EQ(labels(RecentMerge::merge(current, loaded, {}, 9)),
            (std::vector<std::string>{"x/shown", "y/shown", "x/again", "z/fresh"}));
}

}  // namespace
}  // namespace Kestrel::RecentMergeTests
