// OpenCode's session rows as the host reads them from its database's JSON
// output: any bytes give sessions or none, never an error.

#include "FuzzTarget.hpp"
#include "KestrelCore/SessionDiscovery/OpenCodeSession.hpp"

KESTREL_FUZZ_TARGET(OpenCodeSession) {
  using namespace Kestrel;
  for (const OpenCodeSession& session : OpenCodeSessions::parse(data)) {
    if (session.title && session.title->empty()) Fuzz::fail("an empty title kept");
  }
}
