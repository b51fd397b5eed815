/*
 * Covers DeviceTrust, which decides whether a connection is trusted from its route, its connection
 * id, and a fingerprint of kind, bundle id and model taken from its hello. Simulator and relay
 * routes are trusted in every step here, even after forgetAll. Wi-Fi and USB need either an
 * approval of that connection id or a remembered fingerprint. Each approval and each forgetAll
 * hands the whole fingerprint set to a persist callback, and that callback may call back into the
 * trust object.
 */
#include "KestrelCore/Phones/DeviceTrust.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrel::DeviceTrustTests {
namespace {

using Fingerprints = DeviceTrust::Fingerprints;

// Every set handed to `persist`, in order.
struct Persisted {
  // Guards calls, because the threaded test may persist from several threads at once.
  std::mutex lock;
  std::vector<Fingerprints> calls;

  // The callback captures this, so the Persisted must outlive the trust it is given to.
  DeviceTrust::Persist callback() {
    return [this](const Fingerprints& set) {
      std::lock_guard guard(lock);
      calls.push_back(set);
    };
  }
};

TEST(DeviceTrust, FingerprintFromTheHello) {
  ClientInfo client;
  client.kind = ClientInfo::Kind::reactNative;
  client.app.bundleId = "com.example.shop";
  client.device.model = "iPhone15,2";
  EXPECT_EQ(DeviceTrust::fingerprint(client), "react-native|com.example.shop|iPhone15,2");
  client.kind = ClientInfo::Kind::other;
  client.app.bundleId = "";
  // An empty bundle id leaves an empty middle field rather than a missing one.
  EXPECT_EQ(DeviceTrust::fingerprint(client), "other||iPhone15,2");
}

TEST(DeviceTrust, TrustByRouteConnectionAndFingerprint) {
  Persisted persisted;
  DeviceTrust trust({"ios|com.example.shop|iPhone15,2"}, persisted.callback());
  const std::optional<std::string> stored = "ios|com.example.shop|iPhone15,2";
  const std::optional<std::string> fresh = "android|com.example.shop|Pixel 7";

  struct Step {
    const char* what;
    std::function<void()> act;
    std::string connection;
    DeviceRoute route;
    std::optional<std::string> fingerprint;
    bool trusted;
  };
  // The steps share one trust object. Approving c2 trusts it by id and remembers its fingerprint.
  // Disconnecting drops only the id, so c3 is trusted by fingerprint. Approving c4 without a
  // fingerprint trusts it by id alone. forgetAll clears ids and fingerprints, including the set
  // given at construction.
  const std::vector<Step> steps = {
      {"simulator", nullptr, "c1", DeviceRoute::simulator, std::nullopt, true},
      {"relay, unknown connection", nullptr, "c1", DeviceRoute::relay, std::nullopt, true},
      {"wifi, unknown, no fingerprint", nullptr, "c1", DeviceRoute::wifi, std::nullopt, false},
      {"usb, fingerprint stored in an earlier run", nullptr, "c1", DeviceRoute::usb, stored, true},
      {"wifi, unknown fingerprint", nullptr, "c2", DeviceRoute::wifi, fresh, false},
      {"approved with its fingerprint", [&] { trust.approve("c2", fresh); }, "c2", DeviceRoute::wifi, std::nullopt, true},
      {"disconnected: not by id", [&] { trust.disconnected("c2"); }, "c2", DeviceRoute::wifi, std::nullopt, false},
      {"reconnected with the fingerprint", nullptr, "c3", DeviceRoute::wifi, fresh, true},
      {"approved without one", [&] { trust.approve("c4", std::nullopt); }, "c4", DeviceRoute::usb, std::nullopt, true},
      {"forget all: wifi", [&] { trust.forgetAll(); }, "c4", DeviceRoute::wifi, fresh, false},
      {"forget all: the stored one too", nullptr, "c1", DeviceRoute::usb, stored, false},
      {"forget all: relay still", nullptr, "c4", DeviceRoute::relay, std::nullopt, true},
      {"forget all: simulator still", nullptr, "c4", DeviceRoute::simulator, std::nullopt, true},
  };
  for (const Step& step : steps) {
    if (step.act) step.act();
    EXPECT_EQ(trust.isTrusted(step.connection, step.route, step.fingerprint), step.trusted) << step.what;
  }
  // Every approval persists (the second with nothing new), disconnecting
  // never, forgetting once with the empty set.
  const Fingerprints both = {*stored, *fresh};
  EXPECT_EQ(persisted.calls, (std::vector<Fingerprints>{both, both, {}}));
}

TEST(DeviceTrust, PersistRunsOutsideTheLockFromAnyThread) {
  std::atomic<int> calls = 0;
  std::atomic<int> lookups = 0;
  DeviceTrust* self = nullptr;
  // Calling back in would deadlock if the lock were still held.
  DeviceTrust trust({}, [&](const Fingerprints& set) {
    ++calls;
    for (const std::string& fingerprint : set) {
      (void)self->isTrusted("other", DeviceRoute::wifi, fingerprint);
      ++lookups;
    }
  });
  // Set only after construction, which works because the constructor never calls persist, as the
  // exact count below shows.
  self = &trust;
  constexpr int threads = 8;
  constexpr int perThread = 50;
  constexpr int forgets = 5;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        const std::string id = "c" + std::to_string(t) + "-" + std::to_string(i);
        trust.approve(id, "ios|app|" + std::to_string(t));
        (void)trust.isTrusted(id, DeviceRoute::usb, std::nullopt);
        trust.disconnected(id);
      }
    });
  }
  workers.emplace_back([&] {
    for (int i = 0; i < forgets; ++i) trust.forgetAll();
  });
  for (std::thread& worker : workers) worker.join();
  // 8 threads times 50 approvals, plus 5 forgets, is 405: one persist per approval and per
  // forgetAll, and none per disconnect or isTrusted.
  EXPECT_EQ(calls.load(), threads * perThread + forgets);
  // Proves that the callback did call back into the trust object.
  EXPECT_GT(lookups.load(), 0);

  trust.approve("last", "ios|app|last");
  EXPECT_TRUE(trust.isTrusted("another", DeviceRoute::wifi, "ios|app|last"));
  // c1-0 was disconnected, and without a fingerprint only an id approval could trust it.
  EXPECT_FALSE(trust.isTrusted("c1-0", DeviceRoute::wifi, std::nullopt));
}

}  // namespace
}  // namespace Kestrel::DeviceTrustTests
