// The ticket list's cache file, which any program of the user can write.
// Any bytes give rows or nothing, and rows that can be written read back as
// the same bytes. The text of each row, as a refresh keeps it to write back,
// is that row and no other.

#include "FuzzTarget.hpp"
#include "KestrelCore/TicketStore/TicketIndexerList.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"

KESTREL_FUZZ_TARGET(TicketListCache) {
  using namespace Kestrel;
  const auto rows = TicketIndexer::decodeCache(data);
  if (!rows) return;
  const auto sameRows = [&](const std::vector<TicketIndexer::Row>& other) {
    if (other.size() != rows->size()) return false;
    for (std::size_t i = 0; i < rows->size(); ++i) {
      if (!(other[i].entry == (*rows)[i].entry) || !(other[i].stamp == (*rows)[i].stamp)) return false;
    }
    return true;
  };
  if (const auto texts = TicketIndexer::rowTexts(data)) {
    const auto joined = TicketIndexer::decodeCache(TicketIndexer::cacheOfRowTexts(*texts));
    if (!joined || !sameRows(*joined)) Fuzz::fail("the rows' texts are not the rows");
  }
  std::string written;
  try {
    written = TicketIndexer::encodeCache(*rows);
  } catch (const EncodingError&) {
    return;  // a date beyond what a file can hold: the refresh keeps its list and skips the write
  }
  const auto back = TicketIndexer::decodeCache(written);
  if (!back) Fuzz::fail("a written cache does not read back");
  if (!sameRows(*back)) Fuzz::fail("a row changed on its way back");
  if (TicketIndexer::encodeCache(*back) != written) Fuzz::fail("writing is not stable");
}
