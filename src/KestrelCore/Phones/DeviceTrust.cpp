/*
 * Keeps per-run socket ids and persisted fingerprints in one locked Sets value. approve() and
 * forgetAll() hand a copy of the fingerprints to persist after the lock is released.
 */
#include "KestrelCore/Phones/DeviceTrust.hpp"

namespace Kestrel {

DeviceTrust::DeviceTrust(Fingerprints fingerprints, Persist persist)
    : sets_(Sets{{}, std::move(fingerprints)}), persist_(std::move(persist)) {}

std::string DeviceTrust::fingerprint(const ClientInfo& client) {
  std::string text(rawValue(client.kind));
  text += '|';
  text += client.app.bundleId;
  text += '|';
  text += client.device.model;
  return text;
}

bool DeviceTrust::isTrusted(std::string_view connectionID, DeviceRoute route,
                            const std::optional<std::string>& fingerprint) {
  // A simulator is answered without taking the lock.
  if (route == DeviceRoute::simulator) return true;
  return sets_.withLock([&](const Sets& sets) {
    if (route == DeviceRoute::relay || sets.sockets.contains(connectionID)) return true;
    // With no fingerprint, only the route and this run's approvals count.
    return fingerprint.has_value() && sets.fingerprints.contains(*fingerprint);
  });
}

void DeviceTrust::approve(std::string_view connectionID, const std::optional<std::string>& fingerprint) {
  const Fingerprints copy = sets_.withLock([&](Sets& sets) {
    sets.sockets.emplace(connectionID);
    if (fingerprint) sets.fingerprints.insert(*fingerprint);
    return sets.fingerprints;
  });
  if (persist_) persist_(copy);
}

void DeviceTrust::disconnected(std::string_view connectionID) {
  sets_.withLock([&](Sets& sets) {
    // Lookup by string_view uses the set's transparent comparator, and erasing through the
    // iterator needs no std::string key.
    if (const auto found = sets.sockets.find(connectionID); found != sets.sockets.end()) sets.sockets.erase(found);
  });
}

void DeviceTrust::forgetAll() {
  sets_.withLock([](Sets& sets) {
    sets.sockets.clear();
    sets.fingerprints.clear();
  });
  if (persist_) persist_(Fingerprints{});
}

}  // namespace Kestrel
