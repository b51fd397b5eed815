// A conversation opener on its own: exactly one known member, whatever else
// the object holds; what decodes writes out and reads back the same.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/ConversationOpener.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(ConversationOpener) { Kestrel::Fuzz::roundTrip<Kestrel::ConversationOpener>(data); }
