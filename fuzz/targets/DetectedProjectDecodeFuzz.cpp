// Detected projects the host stored as JSON and hands back.

#include "FuzzTarget.hpp"
#include "KestrelCore/ProjectDetection/DetectedProject.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(DetectedProjectDecode) { Kestrel::Fuzz::roundTrip<Kestrel::DetectedProject>(data); }
