#pragma once
// Filtering, searching and counting the ticket list. Each entry carries its
// search text folded when it was built, so a search folds only the query
// and then does plain substring tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/TicketStore/TicketEntry.hpp"

namespace Kestrel {

// The list's filter choice.
struct TicketFilter {
  enum class Case { all, notFixed, fixed };
  Case value = Case::all;

  static const std::array<TicketFilter, 3> allCases;
  // The case with exactly this raw value.
  static std::optional<TicketFilter> fromRawValue(std::string_view raw);

  std::string_view rawValue() const noexcept;
  std::string_view title() const noexcept;
  bool includes(const TicketEntry& entry) const;

  friend bool operator==(TicketFilter, TicketFilter) = default;
};

namespace TicketSearch {

// What the search looks through, for the host to show.
inline constexpr std::string_view coverage = "notes, files, apps, devices, agents and ticket ids";

std::string fold(std::string_view text);
// The query split at Unicode white space, each piece folded; pieces that
// fold to nothing are dropped, repeats and order kept.
std::vector<std::string> terms(std::string_view query);
// Every term occurs in the entry's search text; no terms match everything.
bool matches(const TicketEntry& entry, const std::vector<std::string>& terms);
// The entries the filter keeps that match the query, in their given order.
std::vector<TicketEntry> apply(const std::vector<TicketEntry>& entries, std::string_view query, TicketFilter filter);

}  // namespace TicketSearch

namespace TicketCounts {

// "3 of 10 tickets", or "5 tickets" when all are shown; singular by the total.
std::string summary(std::int64_t shown, std::int64_t total);

}  // namespace TicketCounts
}  // namespace Kestrel
