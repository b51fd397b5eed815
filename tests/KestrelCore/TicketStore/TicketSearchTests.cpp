/*
 * Tests of ticket search. `terms` splits a query on any whitespace, including ideographic, em and
 * no-break spaces, and folds each piece. `fold` lowercases, strips accents and maps full-width
 * forms to plain ones. `apply` keeps, in input order, the entries the filter includes that match
 * every term. The helpers fix app and platform and reduce results to ids, so failures read short.
 */
#include "KestrelCore/TicketStore/TicketSearch.hpp"

#include <gtest/gtest.h>

namespace Kestrel::TicketSearchTests {
namespace {

// With `fixed`, the entry gets a `TicketFixed`, which the fixed filter counts.
TicketEntry searchEntry(const std::string& id, const std::string& note, bool fixed = false) {
  TicketEntry e = TicketEntry::make({.id = id, .note = note, .appName = "Shop", .platform = Platform::ios});
  if (fixed) e.fixed = TicketFixed{};
  return e;
}

std::vector<std::string> searchIDs(const std::vector<TicketEntry>& entries) {
  std::vector<std::string> out;
  for (const TicketEntry& e : entries) out.push_back(e.id);
  return out;
}

TEST(TicketSearch, TermsAndFolding) {
  EXPECT_EQ(TicketSearch::terms("  Cart   CRASH\tÉcran "), (std::vector<std::string>{"cart", "crash", "ecran"}));
  EXPECT_TRUE(TicketSearch::terms("").empty());
  EXPECT_TRUE(TicketSearch::terms(" \t\n\u3000\u00A0").empty());
  EXPECT_EQ(TicketSearch::terms("a\u2003b a"), (std::vector<std::string>{"a", "b", "a"}));
  // A lone combining accent folds to an empty string, so it yields no term at all.
  EXPECT_EQ(TicketSearch::terms("\u0301"), std::vector<std::string>{});  // folds to nothing

  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"Straße", "strasse"},     {"Ｃａｒｔ１", "cart1"},  {"ｶﾞ", "カ"},  {"Å\u0301", "a"},
      {"e\u0301", "e"},          {"ﬁle ²", "file ²"},       {"ＡＢ\u3000Ｃ", "ab c"}, {"İ", "i"},
  };
  // The streamed text names the failing case.
  for (const auto& c : cases) EXPECT_EQ(TicketSearch::fold(c.text), c.folded) << c.text;
}

TEST(TicketSearch, ApplyKeepsOrderAndFilters) {
  const std::vector<TicketEntry> entries = {
      searchEntry("3", "Cart crashes on iOS"),
      searchEntry("2", "Écran vide", true),
      searchEntry("1", "Login fails on iPad", true),
  };
  using Case = TicketFilter::Case;
  // An empty query under the all filter returns the entries unchanged.
  EXPECT_EQ(TicketSearch::apply(entries, "", TicketFilter{Case::all}), entries);
  // A blank query is no query; the result keeps the input order, 2 then 1, not sorted by id.
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "  ", TicketFilter{Case::fixed})),
            (std::vector<std::string>{"2", "1"}));
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "", TicketFilter{Case::notFixed})), std::vector<std::string>{"3"});
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "ios cart", TicketFilter{})), std::vector<std::string>{"3"});
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "on", TicketFilter{})), (std::vector<std::string>{"3", "1"}));
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "ÉCRAN", TicketFilter{})), std::vector<std::string>{"2"});
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "ｅｃｒａｎ", TicketFilter{})), std::vector<std::string>{"2"});
  // Every term must match: ecran and login are each in one entry, never both, so nothing is kept.
  EXPECT_EQ(searchIDs(TicketSearch::apply(entries, "ecran login", TicketFilter{})), std::vector<std::string>{});
  EXPECT_EQ(searchIDs(TicketSearch::apply({searchEntry("4", "Ｐａｙ ｆａｉｌｓ")}, "pay", TicketFilter{})),
            std::vector<std::string>{"4"});
  // An empty term list matches any entry.
  EXPECT_TRUE(TicketSearch::matches(entries[0], {}));
}

TEST(TicketSearch, FilterCases) {
  std::vector<std::string> raw, titles;
  // The order of `allCases` fixes the order of both lists.
  for (const TicketFilter f : TicketFilter::allCases) {
    raw.emplace_back(f.rawValue());
    titles.emplace_back(f.title());
  }
  EXPECT_EQ(raw, (std::vector<std::string>{"all", "notFixed", "fixed"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"All", "Not fixed", "Fixed"}));
  EXPECT_EQ(TicketFilter::fromRawValue("notFixed"), TicketFilter{TicketFilter::Case::notFixed});
  // Raw values must match exactly, case and spelling.
  EXPECT_FALSE(TicketFilter::fromRawValue("Fixed"));
  EXPECT_FALSE(TicketFilter::fromRawValue("not_fixed"));
  TicketEntry reportedFixed = searchEntry("5", "x");
  reportedFixed.reported = TicketStatus::fixed(3);
  // A reported fixed status counts as fixed even though `fixed` is unset.
  EXPECT_TRUE(TicketFilter{TicketFilter::Case::fixed}.includes(reportedFixed));
}

TEST(TicketCounts, Summary) {
  const struct {
    std::int64_t shown, total;
    const char* text;
  } cases[] = {{5, 5, "5 tickets"},        {1, 1, "1 ticket"},          {0, 0, "0 tickets"},
               {3, 10, "3 of 10 tickets"}, {0, 1, "0 of 1 ticket"},     {1, 3, "1 of 3 tickets"}};
  // The "of" form appears only when shown differs from total, and the noun follows the total: 0 of
  // 1 ticket, 1 of 3 tickets.
  for (const auto& c : cases) EXPECT_EQ(TicketCounts::summary(c.shown, c.total), c.text);
}

}  // namespace
}  // namespace Kestrel::TicketSearchTests
