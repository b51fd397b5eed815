// A health-check row from a peer: whatever decodes writes out and reads back
// as the same row.

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(DiagnosticCheck) { Kestrel::Fuzz::roundTrip<Kestrel::DiagnosticCheck>(data); }
