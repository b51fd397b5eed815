// The bridge's life in one process, on pipes: what start-up reads, and the
// tidying that follows the first reply.

#include "bridge/StdioBridge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/Backdate.hpp"
#include "TestSupport/BridgeOnPipes.hpp"
#include "TestSupport/FolderOpens.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::StdioBridgeTests {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Kestrel::TestSupport::BridgeOnPipes;

// The handshake request each bridge is asked first; in the leftovers test its reply is the only
// one the bridge gives.
const json initialize = {{"jsonrpc", "2.0"},
                         {"id", 1},
                         {"method", "initialize"},
                         {"params",
                          {{"protocolVersion", "2025-11-25"},
                           {"capabilities", json::object()},
                           {"clientInfo", {{"name", "test"}, {"version", "1"}}}}}};

// removeLeftovers is false in the start-up test, so only the calls it makes can open folders, and
// true in the leftovers test.
StdioBridge::Options optionsFor(const fs::path& home, bool removeLeftovers) {
  StdioBridge::Options options;
  options.home = home;
  options.endpoint = "http://127.0.0.1:9/mcp";  // never reached: no live tool is called
  options.removeLeftovers = removeLeftovers;
  return options;
}

// Ticket folders as a heavy user has them: each with its ticket.json, and
// each one watched.
fs::path ticketsWithWatches(const fs::path& home, int count, Kestrel::TestSupport::FolderOpens& opens) {
  // Every ticket folder lives under this one root, which is watched too, so a listing of the root
  // shows up as an open.
  const fs::path root = home / "QUIBO" / "tickets";
  for (int i = 0; i < count; ++i) {
    // Numbering from 100000 gives each folder a distinct name of equal width; for example, i = 7
    // yields the 100007 folder that the leftovers test writes into.
    const fs::path folder = root / ("20250101-" + std::to_string(100000 + i) + "-AAAA");
    fs::create_directories(folder);
    std::ofstream(folder / "ticket.json") << R"({"id":"x"})";
    // Each folder is watched, so opens.take() reports any of them the bridge touches.
    opens.watch(folder);
  }
  opens.watch(root);
  return root;
}

TEST(StdioBridge, StartUpOpensNoTicketFolder) {
  Kestrel::TestSupport::TemporaryFolder home("bridge-start-up");
  Kestrel::TestSupport::FolderOpens opens;
  // With 3000 folders, reading them all at start-up would show up as thousands of opens.
  const fs::path root = ticketsWithWatches(home.path(), 3000, opens);

  BridgeOnPipes bridge(optionsFor(home.path(), false));
  EXPECT_EQ(bridge.ask(initialize)["result"]["serverInfo"]["name"], "quibo");
  EXPECT_EQ(bridge.ask({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "tools/list"}})["result"]["tools"].size(), 20u);
  // The handshake and tools/list (20 tools) must both be answered without opening the root or any
  // ticket folder.
  EXPECT_EQ(opens.take(), std::vector<fs::path>{}) << "neither the root nor a ticket folder was opened";

  // The first call that needs the folder lists the root and reads only the
  // tickets it names.
  bridge.call(3, "quibo_list_tickets", {{"limit", 2}});
  // take() drains what was recorded, so this holds only the opens caused by the list call.
  const std::vector<fs::path> opened = opens.take();
  ASSERT_FALSE(opened.empty());
  // At most 20 opens out of 3000 watched folders, so a full scan of the root fails here.
  EXPECT_LE(opened.size(), 20u);
  EXPECT_EQ(opened.front(), root);
}

TEST(StdioBridge, LeftoversGoInTheBackgroundAfterTheFirstReply) {
  Kestrel::TestSupport::TemporaryFolder home("bridge-leftovers");
  Kestrel::TestSupport::FolderOpens opens;
  const fs::path root = ticketsWithWatches(home.path(), 50, opens);
  // A temporary file next to the folder's ticket.json; it is backdated below, and the bridge is
  // expected to remove it.
  const fs::path old = root / "20250101-100007-AAAA" / Files::temporaryName("done.json");
  std::ofstream(old) << "partial";
  Kestrel::TestSupport::backdate(old);

  BridgeOnPipes bridge(optionsFor(home.path(), true));
  // Only the handshake is sent; the removal has to follow without any further request.
  EXPECT_EQ(bridge.ask(initialize)["id"], 1);
  // Polls every 10ms for up to 20s, because the removal runs in the background and not before the
  // reply.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (fs::exists(old) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(fs::exists(old));
  // Only the temporary file goes; the ticket.json in the same folder must survive.
  EXPECT_TRUE(fs::exists(root / "20250101-100007-AAAA" / "ticket.json"));
}

}  // namespace
}  // namespace Kestrel::StdioBridgeTests
