#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// The installer families; a record or plan names the one that made it.
enum class InstallerKind { xcode, reactNative, android, flutter };

template <>
struct EnumText<InstallerKind> {
  static constexpr std::string_view typeName = "InstallerKind";
  static constexpr std::array<std::string_view, 4> raw = {"xcode", "reactNative", "android", "flutter"};
};

// What an install did, kept by the host and handed back to plan the removal.
// Every key of the stored form is required on reading, even where the record
// has a default: a record missing one was not written by us and would plan a
// removal that leaves things behind.
struct InstallRecord {
  // One build-setting change.
  struct SettingEdit {
    std::string target;
    std::string configuration;
    std::string key;
    std::optional<std::string> original;  // absent when the setting did not exist
    std::string written;

    KESTREL_RECORD(SettingEdit)
  };

  // One property-list file the install touched.
  struct PlistEdit {
    std::string path;
    std::vector<std::string> addedKeys;
    // For keys whose array already existed, the values appended to it.
    std::map<std::string, std::vector<std::string>> addedArrayValues;
    bool createdFile = false;

    KESTREL_RECORD(PlistEdit)
  };

  InstallerKind kind = InstallerKind::xcode;
  std::int64_t version = 1;
  std::vector<SettingEdit> settings;
  std::vector<std::string> createdKeys;
  std::vector<PlistEdit> plists;
  // Marks of what the install created, in the owning planner's words; a
  // removal deletes a whole block or file only when its mark is here.
  std::vector<std::string> markers;

  KESTREL_RECORD(InstallRecord)
};

// Whether there is a record and it holds `marker`.
bool hasMarker(const std::optional<InstallRecord>& record, std::string_view marker);

}  // namespace Kestrel
