// The ticket list's cache file, which any program of the user can write.
// Any bytes give rows or nothing, and rows that can be written read back as
// the same bytes.

#include "FuzzTarget.hpp"
#include "KestrelCore/TicketStore/TicketIndexerList.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"

KESTREL_FUZZ_TARGET(TicketListCache) {
  using namespace Kestrel;
  const auto rows = TicketIndexer::decodeCache(data);
  if (!rows) return;
  std::string written;
  try {
    written = TicketIndexer::encodeCache(*rows);
  } catch (const EncodingError&) {
    return;  // a date beyond what a file can hold: the refresh keeps its list and skips the write
  }
  const auto back = TicketIndexer::decodeCache(written);
  if (!back) Fuzz::fail("a written cache does not read back");
  if (back->size() != rows->size()) Fuzz::fail("rows were lost on the way back");
  for (std::size_t i = 0; i < rows->size(); ++i) {
    if (!((*back)[i].entry == (*rows)[i].entry) || !((*back)[i].stamp == (*rows)[i].stamp)) {
      Fuzz::fail("a row changed on its way back");
    }
  }
  if (TicketIndexer::encodeCache(*back) != written) Fuzz::fail("writing is not stable");
}
