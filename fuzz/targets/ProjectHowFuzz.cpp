// How the chosen project's identity was settled, as the host stored it.

#include "FuzzTarget.hpp"
#include "KestrelCore/Onboarding/ProjectHow.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(ProjectHow) { Kestrel::Fuzz::roundTrip<Kestrel::ProjectHow>(data); }
