// quibo-mcp: the local MCP server an agent starts over standard input and
// output. It reads newline-delimited JSON-RPC, hands each line to the handler
// on a concurrent work queue and writes each reply as one line. Nothing is
// ever written to standard error.

#include <unistd.h>

#include <csignal>

#include "KestrelProtocol/Support/HomeDirectory.hpp"
#include "bridge/StdioBridge.hpp"

int main(int argc, char** argv) {
  // A closed standard output must fail a write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  Kestrel::StdioBridge::Options options;
  options.home = Kestrel::homeDirectory();
  options.programPath = argc > 0 ? argv[0] : "";
  Kestrel::StdioBridge::run(STDIN_FILENO, STDOUT_FILENO, options);
  // Replies are written straight to the descriptor, so nothing is buffered;
  // ending here leaves any item still running alone.
  ::_exit(0);
}
