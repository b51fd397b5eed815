#pragma once
// The name rules of clip sources and capture: the device part of a Simulator
// window title, the OS part, the device inside an Android emulator title, and
// whether a window title and a device name name one device. The comparison
// key and the emulator-name test live with the ticket store's name policies
// and belong to the same namespace.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/TicketStore/ClipSourceNames.hpp"

namespace Kestrel::ClipSourceNames {

// Trimmed, a trailing " (Simulator)" removed, cut before the first " – "
// (en dash) or, when there is none, the first " - ", trimmed again. May be
// empty.
std::string deviceName(std::string_view text);

// The text after the first " – " (en dash only), trimmed; none when there is
// no such dash or nothing follows it.
std::optional<std::string> runtime(std::string_view windowTitle);

// The device in an Android emulator window title: after "Android Emulator - "
// (ignoring case) when present, without a console port (":5554"), with
// underscores as blanks. None for the bare "Android Emulator" and for titles
// that leave nothing.
std::optional<std::string> emulatorName(std::string_view windowTitle);

// Whether two keys are both non-empty and one contains the other.
bool keysOverlap(std::string_view a, std::string_view b);

// Whether the title's key overlaps the key of the device name or of the
// helper name.
bool windowMatchesDevice(std::string_view windowTitle, std::string_view deviceName,
                         const std::optional<std::string>& helperName);

}  // namespace Kestrel::ClipSourceNames
