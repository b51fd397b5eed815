// Sessions as the host stores and exchanges them, with the opener inside:
// once written, a session reads back as the same value and writes the same
// bytes again. The first write is the starting point because dates keep
// milliseconds when written and a stored text may carry finer fractions.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/AgentSession.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(AgentSession) {
  using namespace Kestrel;
  std::string written;
  try {
    written = KestrelJSON::encoder(false).encode(KestrelJSON::decoder().decode<AgentSession>(data));
  } catch (const DecodingError&) {
    return;
  } catch (const EncodingError&) {
    Fuzz::fail("a decoded session cannot be written");
  }
  Fuzz::roundTrip<AgentSession>(written);
}
