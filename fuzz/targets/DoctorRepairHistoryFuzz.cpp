// The repair history as the host stored it and hands it back.

#include "FuzzTarget.hpp"
#include "KestrelCore/Doctor/DoctorRepairHistory.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(DoctorRepairHistory) { Kestrel::Fuzz::roundTrip<Kestrel::DoctorRepairHistory>(data); }
