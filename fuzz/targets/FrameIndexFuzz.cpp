// frames/index.json as the store reads it from a ticket folder: one entry that
// cannot be read is skipped alone, and every entry kept names a plain file.

#include "FuzzTarget.hpp"
#include "KestrelCore/TicketStore/FrameIndex.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"

KESTREL_FUZZ_TARGET(FrameIndex) {
  const std::vector<Kestrel::FrameIndex::Entry> entries = Kestrel::FrameIndex::decode(data);
  for (const Kestrel::FrameIndex::Entry& entry : entries) {
    if (!Kestrel::TicketStore::isPlainFileName(entry.file)) Kestrel::Fuzz::fail("an entry names more than a file");
  }
  if (Kestrel::FrameIndex::decode(Kestrel::FrameIndex::encode(entries)) != entries) {
    Kestrel::Fuzz::fail("the entries read back differently");
  }
}
