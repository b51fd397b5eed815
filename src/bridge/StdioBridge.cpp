#include "bridge/StdioBridge.hpp"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "KestrelCore/MCP/LiveDevice.hpp"
#include "KestrelCore/MCP/LiveProxy.hpp"
#include "KestrelCore/MCP/MCPHandler.hpp"
#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "bridge/BridgeVersion.hpp"
#include "bridge/HTTPTransport.hpp"
#include "bridge/LeftoverPass.hpp"
#include "bridge/StdioFramer.hpp"
#include "bridge/WorkGroup.hpp"
#include "bridge/WorkQueue.hpp"

namespace Kestrel {
namespace {

// Replies are written whole, one writer at a time. A reply that finds
// another being written is appended behind it, and the writer takes it along
// in its next write: under a burst of quick requests this saves most system
// calls, and lines still never interleave.
class Output {
 public:
  explicit Output(int fd) : fd_(fd) {}

  void write(std::string framed) {
    std::unique_lock lock(mutex_);
    pending_ += framed;
    if (writing_) return;
    writing_ = true;
    while (!pending_.empty()) {
      std::string batch;
      batch.swap(pending_);
      lock.unlock();
      writeAll(batch);
      lock.lock();
    }
    writing_ = false;
  }

 private:
  void writeAll(const std::string& bytes) const {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t count = ::write(fd_, bytes.data() + written, bytes.size() - written);
      if (count < 0 && errno == EINTR) continue;
      if (count <= 0) return;  // the agent went away; the reply has nowhere to go
      written += static_cast<std::size_t>(count);
    }
  }

  int fd_;
  std::mutex mutex_;
  std::string pending_;
  bool writing_ = false;
};

// What work items use. Each item holds a share of it, so an item still
// running after the drain (a forwarded live tool waits up to 70 s) never sees
// it destroyed.
struct Services {
  Services(const StdioBridge::Options& options, int output)
      : store(options.home / "QUIBO" / "tickets", TicketRenderer::make("QUIBO", "quibo")),
        handler(store, "quibo", BridgeVersion::lookup(options.programPath, options.home.string()), "quibo",
                // The hooks run only once requests arrive, when `proxy` exists.
                MCPHandler::Setup{
                    .home = options.home,
                    .liveDevices = [this] { return proxy.devices(); },
                    .forwardLive = [this](const std::string& name, const nlohmann::json& arguments,
                                          const std::optional<std::string>& client) {
                      return proxy.call(name, arguments, client);
                    },
                }),
        proxy(HTTPTransport::make(options.endpoint)),
        output(output) {}

  TicketStore store;
  MCPHandler handler;
  LiveProxy proxy;
  Output output;
  WorkGroup requests;
  LeftoverPass pass;
};

}  // namespace

void StdioBridge::run(int input, int output, const Options& options) {
  const auto services = std::make_shared<Services>(options, output);
  WorkQueue queue("dev.quibo.mcp.bridge");
  WorkGroup& group = services->requests;
  StdioFramer framer;
  const bool tidy = options.removeLeftovers;

  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t count = ::read(input, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    std::vector<std::string> lines = framer.push(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
    // A line too long to keep is answered as unreadable input (an empty
    // message gets the parse error).
    for (std::size_t n = framer.takeDiscardedLines(); n > 0; --n) lines.emplace_back();
    for (std::string& line : lines) {
      queue.submit(group, [services, tidy, line = std::move(line)] {
        const std::optional<std::string> reply = services->handler.handle(line, std::nullopt);
        if (!reply) return;
        services->output.write(StdioFramer::frame(*reply));
        if (tidy) services->pass.start(services->store, services->requests);
      });
    }
  }

  group.waitFor(options.drain);
  services->pass.stop();
  services->proxy.close();
}

}  // namespace Kestrel
