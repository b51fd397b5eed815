// quibo-mcp: the local MCP server an agent starts over standard input and
// output. It reads newline-delimited JSON-RPC, hands each line to the handler
// on a concurrent work queue and writes each reply as one line. Nothing is
// ever written to standard error.

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/TicketStore/HomeDirectory.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "bridge/BridgeVersion.hpp"
#include "bridge/StdioFramer.hpp"
#include "bridge/WorkGroup.hpp"
#include "bridge/WorkQueue.hpp"

namespace {

using namespace kestrel;

// Replies are written whole, one writer at a time. A reply that finds
// another being written is appended behind it, and the writer takes it along
// in its next write: under a burst of quick requests this saves most system
// calls, and lines still never interleave.
class Output {
 public:
  void write(std::string framed) {
    std::unique_lock lock(mutex_);
    pending_ += framed;
    if (writing_) return;
    writing_ = true;
    while (!pending_.empty()) {
      std::string batch;
      batch.swap(pending_);
      lock.unlock();
      writeAll(STDOUT_FILENO, batch);
      lock.lock();
    }
    writing_ = false;
  }

 private:
  static void writeAll(int fd, const std::string& bytes);

  std::mutex mutex_;
  std::string pending_;
  bool writing_ = false;
};

void Output::writeAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // the agent went away; the reply has nowhere to go
    written += static_cast<std::size_t>(count);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A closed standard output must fail a write, not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  const std::string home = homeDirectory();
  // Work items may still run when the process ends (a forwarded live tool
  // waits up to 70 s), so the objects they use are never destroyed.
  auto* store = new TicketStore(std::filesystem::path(home) / "QUIBO" / "tickets", TicketRenderer::make("QUIBO", "quibo"));
  const std::string version = BridgeVersion::lookup(argc > 0 ? argv[0] : "", home);
  auto* handler = new MCPHandler(*store, "quibo", version, "quibo");
  auto* output = new Output;
  auto* queue = new WorkQueue("dev.quibo.mcp.bridge");
  WorkGroup group;
  StdioFramer framer;

  char buffer[1 << 16];
  for (;;) {
    const ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::vector<std::string> lines = framer.push(std::string_view(buffer, static_cast<std::size_t>(count)));
    // A line too long to keep is answered as unreadable input (an empty
    // message gets the parse error).
    for (std::size_t n = framer.takeDiscardedLines(); n > 0; --n) lines.emplace_back();
    for (std::string& line : lines) {
      queue->submit(group, [handler, output, line = std::move(line)] {
        const std::optional<std::string> reply = handler->handle(line, std::nullopt);
        if (reply) output->write(StdioFramer::frame(*reply));
      });
    }
  }

  group.waitFor(std::chrono::seconds(3));
  // Replies are written straight to the descriptor, so nothing is buffered;
  // ending here leaves any item still running alone.
  ::_exit(0);
}
