// ticket.json read through the ticket list's light view. Any bytes give a
// row or nothing; a row keeps its counts consistent, its search text is what
// its fields make, and it travels through the list cache unchanged.

#include <algorithm>

#include "FuzzTarget.hpp"
#include "KestrelCore/TicketStore/TicketIndexerList.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"

KESTREL_FUZZ_TARGET(TicketListEntry) {
  using namespace Kestrel;
  const std::optional<TicketEntry> entry = TicketIndexer::entryFromText(data, "20250304-050607-K7QZ");
  if (!entry) return;
  if (entry->markCount < static_cast<std::int64_t>(entry->markNotes.size())) Fuzz::fail("more notes than marks");
  if (entry->consoleProblems > entry->consoleCount || entry->networkFailed > entry->networkCount) {
    Fuzz::fail("more problems than lines");
  }
  if (entry->locationLine && (!entry->locationFile || *entry->locationLine <= 0)) Fuzz::fail("a line without a file");
  if (entry->locationFile &&
      std::find(entry->otherFiles.begin(), entry->otherFiles.end(), *entry->locationFile) != entry->otherFiles.end()) {
    Fuzz::fail("the location is among the other files");
  }
  TicketEntry rebuilt = *entry;
  rebuilt.rebuildSearchText();
  if (!(rebuilt == *entry)) Fuzz::fail("the search text is not the fields'");

  std::string written;
  try {
    written = TicketIndexer::encodeCache({TicketIndexer::Row{entry->id, {}, *entry}});
  } catch (const EncodingError&) {
    Fuzz::fail("a row read from a ticket cannot be cached");
  }
  const auto rows = TicketIndexer::decodeCache(written);
  if (!rows || rows->size() != 1) Fuzz::fail("a cached row does not read back");
  if (!(rows->front().entry == *entry)) Fuzz::fail("a row changed in the cache");
}
