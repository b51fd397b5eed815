// A Doctor facts snapshot as the host hands it over in JSON.

#include "FuzzTarget.hpp"
#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(DoctorFacts) { Kestrel::Fuzz::roundTrip<Kestrel::DoctorFacts>(data); }
