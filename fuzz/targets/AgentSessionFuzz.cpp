// Sessions as the host stores and exchanges them, with the opener inside:
// what decodes writes out and reads back as the same value.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/AgentSession.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(AgentSession) { kestrel::Fuzz::roundTrip<kestrel::AgentSession>(data); }
