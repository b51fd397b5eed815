#pragma once
// The desktop application's record of one helper connection (one app on one
// phone), and the grouping of connections into one row per physical phone:
// several apps on a phone, or one app connected twice, show as one row.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel {

struct PhoneConnection {
  std::string id;
  std::string name;  // as the helper reports it
  std::optional<std::string> model;
  std::string osName;
  std::string kind;  // the helper's platform or framework
  std::string appName;
  std::optional<std::string> appBundleId;
  Date lastSeen;

  bool isSameApp(const PhoneConnection& other) const;
  // Not symmetric: only this connection's name and model are tested as an
  // emulator's, as grouping asks it of a row's member. Emulators share
  // their names, so they are never merged with anything.
  bool isSamePhone(const PhoneConnection& other) const;

  bool operator==(const PhoneConnection& other) const;
  std::size_t hashValue() const;
};

struct PhoneRow {
  std::string lead;  // the most recently seen connection
  std::vector<std::string> connections;  // in the order given
  std::vector<std::string> apps;         // distinct and non-empty, the lead's first

  bool operator==(const PhoneRow& other) const;
  std::size_t hashValue() const;
};

namespace PhoneRows {

// One row per phone, in the order of each phone's first connection.
std::vector<PhoneRow> group(const std::vector<PhoneConnection>& connections);
// "A", "A and B", "A, B and C".
std::string appsLine(const std::vector<std::string>& apps);

}  // namespace PhoneRows

}  // namespace Kestrel
