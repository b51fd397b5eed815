// frames/index.json as the store reads it from a ticket folder: one entry that
// cannot be read is skipped alone, and every entry kept names a plain file.

#include "FuzzTarget.hpp"
#include "KestrelCore/TicketStore/FrameIndex.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"

KESTREL_FUZZ_TARGET(FrameIndex) {
  const std::vector<kestrel::FrameIndex::Entry> entries = kestrel::FrameIndex::decode(data);
  for (const kestrel::FrameIndex::Entry& entry : entries) {
    if (!kestrel::TicketStore::isPlainFileName(entry.file)) kestrel::Fuzz::fail("an entry names more than a file");
  }
  if (kestrel::FrameIndex::decode(kestrel::FrameIndex::encode(entries)) != entries) {
    kestrel::Fuzz::fail("the entries read back differently");
  }
}
