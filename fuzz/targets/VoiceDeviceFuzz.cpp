// A phone's voice state record: the state word and reason come from the
// phone's reports; what decodes writes out and reads back the same.

#include "FuzzTarget.hpp"
#include "KestrelCore/Voice/VoiceRouting.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(VoiceDevice) { Kestrel::Fuzz::roundTrip<Kestrel::VoiceDevice>(data); }
