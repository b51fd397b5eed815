// What a transcript says about a conversation, as the host stores it:
// once written, the signals read back as the same value and write the same
// bytes again. The first write is the starting point because dates keep
// milliseconds when written and a stored text may carry finer fractions.

#include "FuzzTarget.hpp"
#include "KestrelCore/Agents/SessionSignals.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(SessionSignals) {
  using namespace Kestrel;
  std::string written;
  try {
    written = KestrelJSON::encoder(false).encode(KestrelJSON::decoder().decode<SessionSignals>(data));
  } catch (const DecodingError&) {
    return;
  } catch (const EncodingError&) {
    Fuzz::fail("decoded signals cannot be written");
  }
  Fuzz::roundTrip<SessionSignals>(written);
}
