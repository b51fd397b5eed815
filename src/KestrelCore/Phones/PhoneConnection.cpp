/*
 * Decides when two helper connections are the same app or the same phone, comparing names after
 * DeviceNames::tidy and lowercasing. group puts each connection into the first row whose members
 * match it. rowOf then picks that row's lead, collects its connection ids and gathers its app
 * names, which appsLine joins for display.
 */
#include "KestrelCore/Phones/PhoneConnection.hpp"

#include <algorithm>

#include "KestrelCore/TicketStore/ClipSourceNames.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Model/DeviceNames.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(PhoneConnection, KESTREL_FIELD(id), KESTREL_FIELD(name), KESTREL_FIELD(model),
                               KESTREL_FIELD(osName), KESTREL_FIELD(kind), KESTREL_FIELD(appName),
                               KESTREL_FIELD(appBundleId), KESTREL_FIELD(lastSeen))
KESTREL_DEFINE_RECORD_EQUALITY(PhoneRow, KESTREL_FIELD(lead), KESTREL_FIELD(connections), KESTREL_FIELD(apps))

namespace {

// Names compare after tidying and lowercasing, so a difference that only tidy or only case removes
// does not tell two names apart.
std::string tidyName(std::string_view text) { return UnicodeText::lowercased(DeviceNames::tidy(text)); }

bool sameTidyName(std::string_view a, std::string_view b) { return tidyName(a) == tidyName(b); }

}  // namespace

bool PhoneConnection::isSameApp(const PhoneConnection& other) const {
  // The device name and kind must match. Bundle ids decide when both connections have one,
  // compared without case; otherwise the tidied app names decide.
  if (!sameTidyName(name, other.name) || kind != other.kind) return false;
  const std::string bundle = UnicodeText::lowercased(appBundleId.value_or(""));
  const std::string otherBundle = UnicodeText::lowercased(other.appBundleId.value_or(""));
  if (!bundle.empty() && !otherBundle.empty()) return bundle == otherBundle;
  return sameTidyName(appName, other.appName);
}

bool PhoneConnection::isSamePhone(const PhoneConnection& other) const {
  // An absent model compares as empty, so two connections with no model match on that part.
  const std::string_view ownModel = model ? std::string_view(*model) : std::string_view();
  return osName == other.osName && sameTidyName(name, other.name) &&
         sameTidyName(ownModel, other.model.value_or("")) && !ClipSourceNames::isGenericEmulatorName(name) &&
         !ClipSourceNames::isGenericEmulatorName(ownModel);
}

namespace PhoneRows {

namespace {

PhoneRow rowOf(const std::vector<const PhoneConnection*>& members) {
  // members is never empty, since group starts every group with one connection. On a lastSeen tie
  // the earlier member stays lead.
  const PhoneConnection* lead = members.front();
  for (const PhoneConnection* member : members) {
    if (member->lastSeen > lead->lastSeen) lead = member;
  }
  PhoneRow row{lead->id, {}, {}};
  const auto addApp = [&](const std::string& app) {
    if (!app.empty() && std::find(row.apps.begin(), row.apps.end(), app) == row.apps.end()) row.apps.push_back(app);
  };
  // The lead's app goes first. The member loop skips the lead by id, and addApp drops empty and
  // repeated names.
  addApp(lead->appName);
  for (const PhoneConnection* member : members) {
    row.connections.push_back(member->id);
    if (member->id != lead->id) addApp(member->appName);
  }
  return row;
}

}  // namespace

std::vector<PhoneRow> group(const std::vector<PhoneConnection>& connections) {
  std::vector<std::vector<const PhoneConnection*>> groups;
  for (const PhoneConnection& connection : connections) {
    // A connection joins the first group in which any member matches it. A connection that would
    // match two groups goes only into the earlier one and does not merge them.
    const auto home = std::find_if(groups.begin(), groups.end(), [&](const auto& members) {
      return std::any_of(members.begin(), members.end(),
                         [&](const PhoneConnection* member) { return member->isSamePhone(connection); });
    });
    if (home != groups.end()) {
      home->push_back(&connection);
    } else {
      groups.push_back({&connection});
    }
  }
  std::vector<PhoneRow> rows;
  rows.reserve(groups.size());
  for (const auto& members : groups) rows.push_back(rowOf(members));
  return rows;
}

std::string appsLine(const std::vector<std::string>& apps) {
  if (apps.empty()) return "";
  std::string line = apps.front();
  // Every name after the first gets ", " except the last, which gets " and ". For X, Y, Z: i=1
  // appends ", Y" and i=2 appends " and Z".
  for (std::size_t i = 1; i < apps.size(); ++i) line += (i + 1 == apps.size() ? " and " : ", ") + apps[i];
  return line;
}

}  // namespace PhoneRows

}  // namespace Kestrel
