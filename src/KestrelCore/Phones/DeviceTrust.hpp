#pragma once
// Which device connections the user has approved during this run, and which
// device identities ("fingerprints") across runs; shared by the device
// server's connections and called from any thread.
//
// A fingerprint is what a helper says of itself (its kind, its app's bundle
// id, its device model): anyone on the network can claim it. The host's
// rule on Wi-Fi and USB: a trusted fingerprint may spare the user a prompt,
// but never replaces the pairing proof, and a link there is sealed only
// after DeviceApproval approves the pairing. A simulator shares the Mac and
// the relay checks its own peers, so both are trusted as they come.
//
// One lock guards both sets; `persist` is always called after it is
// released, with a copy taken under it, so it may call back in.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "KestrelCore/Phones/DeviceRoute.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelProtocol/Wire/ClientInfo.hpp"

namespace Kestrel {

class DeviceTrust final {
 public:
  using Fingerprints = std::set<std::string>;
  // Stores the fingerprint set; its own failures are its business.
  using Persist = std::function<void(const Fingerprints&)>;

  // No connection is trusted yet; `fingerprints` is the stored set.
  DeviceTrust(Fingerprints fingerprints, Persist persist);
  DeviceTrust(const DeviceTrust&) = delete;
  DeviceTrust& operator=(const DeviceTrust&) = delete;

  // "<kind>|<bundle id>|<model>", from the helper's hello.
  static std::string fingerprint(const ClientInfo& client);

  // A simulator always; a connection approved in this run or a relay one;
  // else a connection whose fingerprint was approved, now or in an earlier
  // run.
  bool isTrusted(std::string_view connectionID, DeviceRoute route, const std::optional<std::string>& fingerprint);
  // Trusts the connection and its fingerprint, then persists the set, also
  // when nothing was added.
  void approve(std::string_view connectionID, const std::optional<std::string>& fingerprint);
  // The connection's own trust ends; nothing is persisted.
  void disconnected(std::string_view connectionID);
  // Every trust ends; persists the empty set.
  void forgetAll();

 private:
  struct Sets {
    std::set<std::string, std::less<>> sockets;
    Fingerprints fingerprints;
  };

  Locked<Sets> sets_;
  const Persist persist_;
};

}  // namespace Kestrel
