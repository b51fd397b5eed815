// The agent memory as the host stored it and hands it back.

#include "FuzzTarget.hpp"
#include "KestrelCore/Doctor/AgentMemory.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(AgentMemory) { Kestrel::Fuzz::roundTrip<Kestrel::AgentMemory>(data); }
