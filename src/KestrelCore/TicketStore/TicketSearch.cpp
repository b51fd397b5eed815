/*
 * Holds the ticket list's filter choice, its query search and its count line. TicketFilter maps
 * its three cases to raw values and titles and decides inclusion by an entry's fixed state.
 * TicketSearch::apply splits the query once into folded terms, then keeps each entry the filter
 * includes whose search text contains every term.
 */
#include "KestrelCore/TicketStore/TicketSearch.hpp"

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

const std::array<TicketFilter, 3> TicketFilter::allCases = {
    TicketFilter{Case::all}, TicketFilter{Case::notFixed}, TicketFilter{Case::fixed}};

// A byte-exact comparison against each raw value. For example, "fixed" gives fixed, while "Fixed"
// or an empty string gives nullopt.
std::optional<TicketFilter> TicketFilter::fromRawValue(std::string_view raw) {
  for (const TicketFilter filter : allCases) {
    if (filter.rawValue() == raw) return filter;
  }
  return std::nullopt;
}

std::string_view TicketFilter::rawValue() const noexcept {
  switch (value) {
    case Case::all: return "all";
    case Case::notFixed: return "notFixed";
    case Case::fixed: return "fixed";
  }
  // Reached only for a value outside the three cases, which reads as all.
  return "all";
}

std::string_view TicketFilter::title() const noexcept {
  switch (value) {
    case Case::all: return "All";
    case Case::notFixed: return "Not fixed";
    case Case::fixed: return "Fixed";
  }
  return "All";
}

bool TicketFilter::includes(const TicketEntry& entry) const {
  switch (value) {
    case Case::all: return true;
    case Case::notFixed: return !entry.isFixed();
    case Case::fixed: return entry.isFixed();
  }
  return true;
}

namespace TicketSearch {

std::string fold(std::string_view text) { return UnicodeText::searchFolded(text); }

std::vector<std::string> terms(std::string_view query) {
  std::vector<std::string> found;
  std::size_t start = 0;
  const auto take = [&](std::size_t end) {
    if (end > start) {
      std::string term = fold(query.substr(start, end - start));
      if (!term.empty()) found.push_back(std::move(term));
    }
  };
  // Walks whole code points, so multi-byte white space also splits. For "a  b": take(1) keeps "a",
  // take(2) finds an empty range and is skipped, and the final take(3) keeps "b".
  for (std::size_t index = 0; index < query.size();) {
    // The piece ends where the white space starts, while start moves past it.
    const std::size_t at = index;
    const char32_t c = UnicodeText::nextCodePoint(query, index);
    if (UnicodeText::isWhiteSpace(c)) {
      take(at);
      start = index;
    }
  }
  take(query.size());
  return found;
}

// Both sides are folded and composed, so a byte search finds exactly the
// canonically equivalent occurrences.
bool matches(const TicketEntry& entry, const std::vector<std::string>& terms) {
  for (const std::string& term : terms) {
    if (entry.searchText.find(term) == std::string::npos) return false;
  }
  return true;
}

// The query is split and folded once, not once per entry.
std::vector<TicketEntry> apply(const std::vector<TicketEntry>& entries, std::string_view query, TicketFilter filter) {
  const std::vector<std::string> wanted = terms(query);
  std::vector<TicketEntry> kept;
  for (const TicketEntry& entry : entries) {
    if (filter.includes(entry) && matches(entry, wanted)) kept.push_back(entry);
  }
  return kept;
}

}  // namespace TicketSearch

namespace TicketCounts {

std::string summary(std::int64_t shown, std::int64_t total) {
  // For example, (3, 10) gives "3 of 10 tickets", (0, 1) gives "0 of 1 ticket" and (5, 5) gives "5
  // tickets".
  std::string text = shown == total ? std::to_string(total) : std::to_string(shown) + " of " + std::to_string(total);
  return text + (total == 1 ? " ticket" : " tickets");
}

}  // namespace TicketCounts
}  // namespace Kestrel
