#pragma once
// The program's whole life between start-up and exit: builds the ticket
// store, the handler and the live proxy, serves newline-delimited JSON-RPC
// from one descriptor to another until end of input, then drains and ends
// the desktop application's session. Start-up reads nothing of the tickets
// folder; after the first reply a pass at idle priority tidies it. main()
// runs it on standard input and output; tests run it on pipes and their own
// endpoint.

#include <chrono>
#include <filesystem>
#include <string>

#include "bridge/HTTPTransport.hpp"

namespace Kestrel {

struct StdioBridge {
  struct Options {
    std::filesystem::path home;
    // The program's own path, for the version lookup.
    std::string programPath;
    std::string endpoint{HTTPTransport::endpoint};
    // How long work still in flight at end of input is waited for.
    std::chrono::milliseconds drain{3000};
    // Whether the tickets folder is tidied of what writes that died left
    // behind, in the background after the first reply.
    bool removeLeftovers = true;
  };

  // Returns after end of input. Work still running then keeps what it uses
  // alive on its own; the caller may end the process at once.
  static void run(int input, int output, const Options& options);
};

}  // namespace Kestrel
