/*
 * Decides for each phone whether starting or stopping its USB recording can happen now. It scans
 * the host's process list for iproxy forwarders and flutter tool processes that name the phone.
 * `holders` does the scan, using `flutterDevice` to read a flutter command line and
 * `deviceNamesPhone` to compare its device with the phone. `plan` runs `holders` for each
 * requested start and stop and puts each phone in start, stop, waiting or unreadable. Ids and
 * names are compared after `normalized`, so case, dashes and spaces do not matter. No state is
 * kept between calls.
 */
#include "KestrelCore/Capture/USBTransitionGuard.hpp"

#include <algorithm>

#include "KestrelCore/TicketStore/EmbeddedDeviceRules.hpp"
#include "KestrelProtocol/Support/PathText.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::USBTransitionGuard {
namespace {

bool isIproxy(const ProcessArgs& process) {
  // Only the first argument's file name counts, so any install path matches. An argument named
  // iproxy further along does not.
  return !process.arguments.empty() && PathText::lastComponent(process.arguments.front()) == "iproxy";
}

// The device a flutter tool process works with: none when it is no flutter
// tool or its subcommand takes no device; the empty text when flutter picks
// the device itself.
std::optional<std::string> flutterDevice(const ProcessArgs& process) {
  const std::vector<std::string>& arguments = process.arguments;
  // The snapshot argument may sit anywhere in the list. Only the arguments after it are read as
  // the tool's own.
  const auto tool = std::find_if(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return PathText::lastComponent(argument) == "flutter_tools.snapshot";
  });
  if (tool == arguments.end()) return std::nullopt;
  std::optional<std::string> device;
  std::optional<std::string> subcommand;
  constexpr std::string_view deviceIDPrefix = "--device-id=";
  for (auto at = tool + 1; at != arguments.end(); ++at) {
    // A later device option overrides an earlier one. A trailing -d with no value ends the scan
    // and keeps whatever device was already found.
    if (*at == "-d" || *at == "--device-id") {
      if (at + 1 == arguments.end()) break;
      device = *++at;
    } else if (at->starts_with(deviceIDPrefix)) {
      device = at->substr(deviceIDPrefix.size());
    } else if (!subcommand && !at->starts_with('-')) {
      subcommand = *at;
    }
  }
  // run, attach and drive without a device option give the empty text, which deviceNamesPhone
  // treats as holding every phone.
  if (subcommand == "run" || subcommand == "attach" || subcommand == "drive") return device.value_or("");
  // test holds a phone only when a device is named. Without one it gives none, so the process
  // holds nothing and is not a forward.
  if (subcommand == "test") return device;
  return std::nullopt;
}

bool deviceNamesPhone(std::string_view device, std::string_view phoneID, const std::optional<std::string>& phoneName) {
  // The empty text, or `all` in any case, holds every phone.
  if (device.empty() || UnicodeText::lowercased(device) == "all") return true;
  // A device written as a UDID holds this phone if both normalise to the same text. It also holds
  // it whenever the phone's own id is not a UDID and so cannot be compared.
  if (looksLikeUDID(device)) return !looksLikeUDID(phoneID) || normalized(device) == normalized(phoneID);
  if (!phoneName) return false;
  const std::string name = normalized(*phoneName);
  // Otherwise the device is taken as a name prefix. For example, device `my` normalises to MY and
  // holds a phone named `My iPhone`, which normalises to MYIPHONE. A phone whose name normalises
  // to nothing is never held this way.
  return !name.empty() && name.starts_with(normalized(device));
}

}  // namespace

std::string normalized(std::string_view text) { return EmbeddedDeviceRules::filtered(UnicodeText::uppercased(text)); }

bool looksLikeUDID(std::string_view text) {
  const std::string id = normalized(text);
  // The length is checked after normalisation, so dashes do not count. A 25-character text with
  // one dash among 24 hex digits qualifies.
  return (id.size() == 24 || id.size() == 40) &&
         id.find_first_not_of("0123456789ABCDEF") == std::string::npos;
}

bool isForward(const ProcessArgs& process) {
  if (process.arguments.empty()) return false;
  // A flutter tool counts only when flutterDevice gives a value. A test run without a device
  // option is therefore not a forward.
  return isIproxy(process) || flutterDevice(process).has_value();
}

std::vector<std::int32_t> holders(std::string_view phoneID, const std::optional<std::string>& phoneName,
                                  const std::vector<ProcessArgs>& processes) {
  std::vector<std::int32_t> ids;
  // The phone's key is worked out once per call and compared against every iproxy argument.
  const bool udidPhone = looksLikeUDID(phoneID);
  const std::string phoneKey = normalized(phoneID);
  for (const ProcessArgs& process : processes) {
    bool holds = false;
    // A flutter tool process is judged by its device alone. Only processes that are not flutter
    // tools reach the iproxy test.
    if (const std::optional<std::string> device = flutterDevice(process)) {
      holds = deviceNamesPhone(*device, phoneID, phoneName);
    } else if (isIproxy(process)) {
      // The first argument is the executable and is skipped. When the phone id is a UDID, some
      // later argument must normalise to it; otherwise any iproxy holds the phone.
      holds = !udidPhone || std::any_of(process.arguments.begin() + 1, process.arguments.end(),
                                        [&](const std::string& argument) { return normalized(argument) == phoneKey; });
    }
    if (holds) ids.push_back(process.pid);
  }
  return ids;
}

Plan plan(const Changes& changes, const std::set<std::string>& attached,
          const std::optional<std::vector<ProcessArgs>>& processes, const std::map<std::string, std::string>& names) {
  Plan plan;
  const auto holdersOf = [&](const std::string& phone) {
    const auto name = names.find(phone);
    // Dereferences `processes`, so it is called only after the loops have checked that the list is
    // present. A phone with no entry in `names` can be held only by a UDID device, an empty device
    // or `all`.
    return holders(phone, name == names.end() ? std::nullopt : std::optional<std::string>(name->second), *processes);
  };
  for (const std::string& phone : changes.start) {
    // A start always needs the process list. Without it the phone is in neither start nor waiting,
    // only flagged through `unreadable`.
    if (!processes) {
      plan.unreadable = true;
      continue;
    }
    std::vector<std::int32_t> held = holdersOf(phone);
    if (held.empty()) {
      plan.start.insert(phone);
    } else {
      plan.waiting[phone] = std::move(held);
    }
  }
  for (const std::string& phone : changes.stop) {
    // A phone that is no longer attached goes straight to stop, before the process list is checked
    // or even needed.
    if (!attached.contains(phone)) {
      plan.stop.insert(phone);
      continue;
    }
    if (!processes) {
      plan.unreadable = true;
      continue;
    }
    std::vector<std::int32_t> held = holdersOf(phone);
    if (held.empty()) {
      plan.stop.insert(phone);
    } else {
      plan.waiting[phone] = std::move(held);
      // If the same phone was also in start and was held there, its waiting entry is replaced here
      // with the same holder list, now marked as a stop.
      plan.waitingToStop.insert(phone);
    }
  }
  return plan;
}

std::optional<std::string> line(std::string_view phoneName, bool recording, bool waiting, bool stopHeld) {
  const std::string name(phoneName);
  // The order of checks sets precedence: a held stop outranks a held start, which outranks plain
  // recording. `recording` is ignored whenever `waiting` is set.
  if (waiting && stopHeld) return "Still recording " + name + " over USB. It stops when flutter run lets go.";
  if (waiting) return "Full-quality clips start when flutter run lets go of " + name + ".";
  if (recording) return "Recording " + name + " over USB";
  return std::nullopt;
}

}  // namespace Kestrel::USBTransitionGuard
