#pragma once
// The phones this Mac has paired with, one entry per pairing, with the app
// the pairing belongs to once a helper on the phone has said which. The host
// stores the entries (with its own JSON settings) and shows one title each.

#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Pairing/ApprovedDevice.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct PairedDevice {
  std::string id;  // the pairing's pair id
  std::string name;
  Date pairedAt;
  std::optional<std::string> devicePublicKey;  // as ApprovedDevice keeps it
  std::optional<std::string> bundleId;         // none until a helper names its app
  std::optional<std::string> appName;

  // The bundle id is kept only in its known form; decoding keeps what was
  // stored.
  static PairedDevice make(std::string id, std::string name, Date pairedAt,
                           std::optional<std::string> devicePublicKey = std::nullopt,
                           const std::optional<std::string>& bundleId = std::nullopt,
                           std::optional<std::string> appName = std::nullopt);

  // The name, then " · " and the app's name when that says something more.
  std::string title() const;
  ApprovedDevice approved() const;

  KESTREL_RECORD(PairedDevice)
};

class PairedDevices {
 public:
  PairedDevices() = default;
  explicit PairedDevices(std::vector<PairedDevice> devices) : devices_(std::move(devices)) {}

  // Trimmed, and neither empty nor "unknown" in any case; the case is kept.
  static std::optional<std::string> knownBundleID(const std::optional<std::string>& bundleId);

  // Appends the new pairing in place of an entry with its id and of the
  // entries it supersedes: the same name and the same bundle id (both
  // absent counting as the same), as a phone that paired again after its
  // app was reinstalled leaves. Returns the superseded entries' ids.
  std::vector<std::string> adopt(PairedDevice device);
  // Records the app a pairing belongs to, once: a pairing's app never
  // changes after it is known. Whether the entry changed.
  bool learnApp(const std::string& pairID, const std::optional<std::string>& bundleId,
                const std::optional<std::string>& appName);
  void remove(const std::string& pairID);
  void removeAll() { devices_.clear(); }

  const std::vector<PairedDevice>& devices() const noexcept { return devices_; }
  bool operator==(const PairedDevices&) const = default;

 private:
  std::vector<PairedDevice> devices_;  // in the order they were added
};

}  // namespace Kestrel
