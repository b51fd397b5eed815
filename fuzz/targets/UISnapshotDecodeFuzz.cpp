// A UI tree as a live result or a ticket carries it.

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Model/UISnapshot.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(UISnapshotDecode) { Kestrel::Fuzz::roundTrip<Kestrel::UISnapshot>(data); }
