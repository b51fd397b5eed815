/*
 * Registers the fields of the install record and of its nested setting and plist edits with the
 * record-coding macros, and answers whether an optional record holds a given marker.
 */
#include "KestrelCore/Install/InstallRecord.hpp"

#include <algorithm>

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// No field is defaulted: see the header.
KESTREL_DEFINE_RECORD(InstallRecord::SettingEdit, KESTREL_FIELD(target), KESTREL_FIELD(configuration),
                      KESTREL_FIELD(key), KESTREL_FIELD(original), KESTREL_FIELD(written))

KESTREL_DEFINE_RECORD(InstallRecord::PlistEdit, KESTREL_FIELD(path), KESTREL_FIELD(addedKeys),
                      KESTREL_FIELD(addedArrayValues), KESTREL_FIELD(createdFile))

KESTREL_DEFINE_RECORD(InstallRecord, KESTREL_FIELD(kind), KESTREL_FIELD(version), KESTREL_FIELD(settings),
                      KESTREL_FIELD(createdKeys), KESTREL_FIELD(plists), KESTREL_FIELD(markers))

bool hasMarker(const std::optional<InstallRecord>& record, std::string_view marker) {
  // No record gives false; otherwise the result is an exact, linear match among the markers.
  return record && std::find(record->markers.begin(), record->markers.end(), marker) != record->markers.end();
}

}  // namespace Kestrel
