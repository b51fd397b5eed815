#include "bridge/LeftoverPass.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/Backdate.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::LeftoverPassTests {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LeftoverPassTest : public ::testing::Test {
 protected:
  // A temporary file of a write that died two minutes ago, in a ticket folder.
  fs::path oldLeftover(const std::string& ticket) const {
    fs::create_directories(root_ / ticket);
    const fs::path path = root_ / ticket / Files::temporaryName("done.json");
    std::ofstream(path) << "partial";
    Kestrel::TestSupport::backdate(path);
    return path;
  }

  Kestrel::TestSupport::TemporaryFolder folder_{"leftover-pass"};
  const fs::path root_ = folder_.path() / "tickets";
  const TicketStore store_{root_, TicketRenderer::make("QUIBO", "quibo")};
  WorkGroup requests_;
};

TEST_F(LeftoverPassTest, WaitsWhileARequestIsInFlightThenTidiesOnce) {
  const fs::path leftover = oldLeftover("T");
  LeftoverPass pass;
  std::optional<WorkGroup::Entry> request(requests_.enter());
  pass.start(store_, requests_);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(fs::exists(leftover)) << "the pass went ahead of a request";
  request.reset();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::exists(leftover) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_FALSE(fs::exists(leftover));

  // Started once only: a later call starts nothing.
  const fs::path later = oldLeftover("U");
  pass.start(store_, requests_);
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(fs::exists(later));
}

TEST_F(LeftoverPassTest, StopEndsAPassThatWaitsForRequests) {
  const fs::path leftover = oldLeftover("T");
  const WorkGroup::Entry request = requests_.enter();  // never ends during the test
  LeftoverPass pass;
  pass.start(store_, requests_);
  pass.stop();  // returns although the request is still in flight
  EXPECT_TRUE(fs::exists(leftover));

  LeftoverPass stopped;
  stopped.stop();
  stopped.start(store_, requests_);  // after stop: nothing starts
  stopped.stop();
  EXPECT_TRUE(fs::exists(leftover));
}

}  // namespace
}  // namespace Kestrel::LeftoverPassTests
