// The firewall's state query output, read from a tool the host runs: any
// text gives an answer or none, and a text with neither word nor digits
// gives none.

#include <string>

#include "FuzzTarget.hpp"
#include "KestrelCore/Voice/HandsFree.hpp"

KESTREL_FUZZ_TARGET(FirewallState) {
  const auto state = Kestrel::NetworkPrompts::firewallEnabled(data);
  if (state && std::string(data).find_first_of("0123456789aAbBdDeElLnNsS") == std::string::npos) {
    Kestrel::Fuzz::fail("an answer from text that holds no state");
  }
}
