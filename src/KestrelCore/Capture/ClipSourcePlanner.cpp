/*
 * Builds the clip plan: each device becomes a source, each window is either tied to a device it
 * shows or becomes a source of its own, and each display becomes a source. Window names are read
 * once into WindowNames, then devices claim windows in a map from window number to device id, and
 * any window left unclaimed goes through windowSource. Entries carry a rank, are stably sorted by
 * it, and only then get ordinals, so numbering follows the order the user sees. The same ties map
 * decides which windows are recorded and fills sourceForWindow.
 */
#include "KestrelCore/Capture/ClipSourcePlanner.hpp"

#include <algorithm>
#include <cstddef>
#include <unordered_map>

#include "KestrelCore/Capture/ClipDisplayNames.hpp"
#include "KestrelCore/Capture/ClipSourceNames.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::ClipSourcePlanner {
namespace {

using WindowKind = PhoneWindowName::Kind;

// Lower ranks come first in the list the user sees.
enum PlanRank : int { phoneRank = 0, onThisMacRank = 1, ownWindowRank = 2, displayRank = 3 };

// The rank is only the sort key; it is dropped once the sources are in order.
struct PlanEntry {
  ClipSource source;
  int rank = 0;
};

// What the planner reads of one window, worked out once per plan rather
// than once for every device it is compared with.
struct WindowNames {
  std::optional<std::string> emulatorName;  // emulator windows
  std::string emulatorKey;                  // emulator windows
  std::string deviceKey;                    // Simulator windows: the key of the title's device part
  std::string titleKey;                     // scrcpy windows
};

// Fills only the fields of the window's own kind; the rest stay empty, and keysOverlap never
// matches an empty key.
WindowNames namesOf(const ClipWindowInfo& window) {
  WindowNames names;
  switch (window.kind) {
    case WindowKind::androidEmulator:
      names.emulatorName = ClipSourceNames::emulatorName(window.title);
      if (names.emulatorName) names.emulatorKey = ClipSourceNames::key(*names.emulatorName);
      break;
    case WindowKind::simulator: names.deviceKey = ClipSourceNames::key(ClipSourceNames::deviceName(window.title)); break;
    case WindowKind::scrcpy: names.titleKey = ClipSourceNames::key(window.title); break;
    case WindowKind::mirroring:
    case WindowKind::other: break;
  }
  return names;
}

// The helper's name, when the device has one, stands for the device in matching and naming.
const std::string& labelName(const ClipDeviceInfo& device) {
  return device.helperName ? *device.helperName : device.name;
}

ClipSource sourceOf(std::string id, std::string name, ClipSource::Kind kind, ClipSource::Platform platform) {
  // Every source starts at ordinal 1; plan renumbers them after sorting.
  return ClipSource{.id = std::move(id), .name = std::move(name), .kind = kind, .platform = platform, .ordinal = 1};
}

}  // namespace

std::optional<ClipSource> windowSource(std::uint32_t windowNumber, std::string_view title, WindowKind kind) {
  using Kind = ClipSource::Kind;
  using Platform = ClipSource::Platform;
  std::string id = ClipSource::windowID(windowNumber);
  switch (kind) {
    case WindowKind::simulator: {
      std::string name = ClipSourceNames::deviceName(title);
      // An empty device part, as from an empty title, falls back to a fixed name.
      if (name.empty()) name = "iOS device";
      return sourceOf(std::move(id), std::move(name), Kind::simulator, Platform::ios);
    }
    case WindowKind::mirroring: return sourceOf(std::move(id), "iPhone", Kind::mirrored, Platform::ios);
    case WindowKind::androidEmulator:
      return sourceOf(std::move(id), ClipSourceNames::emulatorName(title).value_or("Android Emulator"),
                      Kind::androidEmulator, Platform::android);
    case WindowKind::scrcpy: {
      std::string spaced(title);
      // Underscores read as blanks, as in emulator names: "Pixel_7" becomes "Pixel 7".
      std::replace(spaced.begin(), spaced.end(), '_', ' ');
      std::string name(UnicodeText::trimmedBlanks(spaced));
      if (name.empty()) name = "Android phone";
      return sourceOf(std::move(id), std::move(name), Kind::mirrored, Platform::android);
    }
    case WindowKind::other: return std::nullopt;
  }
  // Reached only for a kind value outside the named enumerators.
  return std::nullopt;
}

Plan plan(const std::vector<ClipDeviceInfo>& devices, const std::vector<ClipWindowInfo>& windows,
          const std::vector<ClipDisplayInfo>& displays, std::optional<std::uint32_t> mouseDisplay) {
  using Kind = ClipSource::Kind;
  using Platform = ClipSource::Platform;

  // Filled in window order, so names[i] belongs to windows[i]; emulator windows are also listed
  // apart because only they match Android devices by emulator name.
  std::vector<WindowNames> names;
  names.reserve(windows.size());
  std::vector<std::size_t> emulatorWindows;
  for (std::size_t i = 0; i < windows.size(); ++i) {
    names.push_back(namesOf(windows[i]));
    if (windows[i].kind == WindowKind::androidEmulator) emulatorWindows.push_back(i);
  }

  // A first pass, because the lone-generic rule and the mirroring tie need these counts before any
  // device claims a window.
  std::vector<bool> generic(devices.size(), false);
  std::size_t genericAndroidDevices = 0;
  std::size_t physicalIPhones = 0;
  // Points at the last physical iPhone seen; read only when the count is 1, where it is the only
  // one.
  const ClipDeviceInfo* physicalIPhone = nullptr;
  for (std::size_t d = 0; d < devices.size(); ++d) {
    const ClipDeviceInfo& device = devices[d];
    if (device.isAndroid) {
      generic[d] = ClipSourceNames::isGenericEmulatorName(labelName(device));
      if (generic[d]) ++genericAndroidDevices;
    } else if (!device.onThisMac) {
      ++physicalIPhones;
      physicalIPhone = &device;
    }
  }

  std::vector<PlanEntry> entries;
  // Window number to the id of the device it shows; a later device that claims the same window
  // overwrites an earlier one.
  std::map<std::uint32_t, std::string> ties;
  for (std::size_t d = 0; d < devices.size(); ++d) {
    const ClipDeviceInfo& device = devices[d];
    std::string id = ClipSource::deviceID(device.connectionID);
    if (device.isAndroid) {
      const std::string labelKey = ClipSourceNames::key(labelName(device));
      std::optional<std::size_t> candidate;
      for (const std::size_t w : emulatorWindows) {
        // The first emulator window in host order whose key overlaps the label's wins; later ones
        // are not looked at.
        if (names[w].emulatorName && ClipSourceNames::keysOverlap(names[w].emulatorKey, labelKey)) {
          candidate = w;
          break;
        }
      }
      // One generic device and one emulator window can only be each other.
      if (!candidate && generic[d] && emulatorWindows.size() == 1 && genericAndroidDevices == 1) {
        candidate = emulatorWindows.front();
      }
      std::string name = ClipSourceNames::deviceName(device.name);
      // A generic name tells the user nothing, so the matched window's emulator name replaces it.
      if (generic[d] && candidate && names[*candidate].emulatorName) name = *names[*candidate].emulatorName;

      // A device on this Mac counts as an emulator when a window matched it or its name is
      // generic; otherwise it takes the phone branch.
      if (device.onThisMac && (candidate || generic[d])) {
        if (candidate) ties[windows[*candidate].id] = id;
        entries.push_back({sourceOf(std::move(id), std::move(name), Kind::androidEmulator, Platform::android),
                           onThisMacRank});
      } else {
        // A phone: an emulator window that matched it shows some other device.
        const std::string deviceKey = ClipSourceNames::key(device.name);
        // An empty helper key never overlaps, so a device without a helper matches on its own name
        // only.
        const std::string helperKey = device.helperName ? ClipSourceNames::key(*device.helperName) : std::string();
        // Every scrcpy window whose title overlaps either key is tied, so one phone can claim
        // several windows.
        for (std::size_t w = 0; w < windows.size(); ++w) {
          if (windows[w].kind != WindowKind::scrcpy) continue;
          if (ClipSourceNames::keysOverlap(names[w].titleKey, deviceKey) ||
              ClipSourceNames::keysOverlap(names[w].titleKey, helperKey)) {
            ties[windows[w].id] = id;
          }
        }
        entries.push_back({sourceOf(std::move(id), std::move(name), Kind::phone, Platform::android), phoneRank});
      }
    } else if (device.onThisMac) {
      std::string name = ClipSourceNames::deviceName(labelName(device));
      const std::string nameKey = ClipSourceNames::key(name);
      for (std::size_t w = 0; w < windows.size(); ++w) {
        // Simulator windows need the keys to be equal, not merely overlapping.
        if (windows[w].kind == WindowKind::simulator && names[w].deviceKey == nameKey) ties[windows[w].id] = id;
      }
      entries.push_back({sourceOf(std::move(id), std::move(name), Kind::simulator, Platform::ios), onThisMacRank});
    } else {
      entries.push_back({sourceOf(std::move(id), ClipSourceNames::deviceName(device.name), Kind::phone, Platform::ios),
                         phoneRank});
    }
  }

  // Which iPhone a mirroring window shows is only certain when there is one.
  if (physicalIPhones == 1) {
    for (const ClipWindowInfo& window : windows) {
      if (window.kind == WindowKind::mirroring) ties[window.id] = ClipSource::deviceID(physicalIPhone->connectionID);
    }
  }

  Plan result;
  std::vector<bool> recorded(windows.size(), false);
  for (std::size_t w = 0; w < windows.size(); ++w) {
    // A tied window never becomes a source of its own, so its device is not recorded twice.
    if (ties.contains(windows[w].id)) continue;
    // Windows of kind other give no source and stay unrecorded.
    if (auto source = windowSource(windows[w].id, windows[w].title, windows[w].kind)) {
      entries.push_back({std::move(*source), ownWindowRank});
      result.recordedWindows.push_back(windows[w]);
      recorded[w] = true;
    }
  }

  result.recordedDisplays = ClipDisplayNames::ordered(displays, mouseDisplay);
  for (const ClipDisplayInfo& display : result.recordedDisplays) {
    entries.push_back({sourceOf(ClipSource::displayID(display.id), ClipDisplayNames::name(display, displays.size()),
                                Kind::display, Platform::ios),
                       displayRank});
  }

  // Stable, so within a rank the entries keep the order they were added in, which is the host's
  // order.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const PlanEntry& a, const PlanEntry& b) { return a.rank < b.rank; });

  // Every ordinal is still 1 here, so the labels are the ones the count compares.
  std::unordered_map<std::string, int> seen;
  result.sources.reserve(entries.size());
  for (PlanEntry& entry : entries) {
    // Counts per label in sorted order: two entries labelled alike get 1 and 2, the one earlier in
    // the list keeping 1.
    const int ordinal = ++seen[entry.source.label()];
    entry.source.ordinal = ordinal;
    result.sources.push_back(std::move(entry.source));
  }

  // A window that is neither tied nor recorded, such as one of kind other, gets no entry.
  for (std::size_t w = 0; w < windows.size(); ++w) {
    if (const auto tie = ties.find(windows[w].id); tie != ties.end()) {
      result.sourceForWindow[windows[w].id] = tie->second;
    } else if (recorded[w]) {
      result.sourceForWindow[windows[w].id] = ClipSource::windowID(windows[w].id);
    }
  }
  return result;
}

}  // namespace Kestrel::ClipSourcePlanner
