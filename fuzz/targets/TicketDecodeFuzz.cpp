// ticket.json as the store reads it from the tickets folder.

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Model/Ticket.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(TicketDecode) { Kestrel::Fuzz::roundTrip<Kestrel::Ticket>(data); }
