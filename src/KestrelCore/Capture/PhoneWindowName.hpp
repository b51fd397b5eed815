#pragma once
// What a Mac window shows, told from the application that owns it. Capture
// and clip planning handle each kind of phone window in its own way.

#include <string_view>

namespace Kestrel::PhoneWindowName {

enum class Kind { simulator, mirroring, androidEmulator, scrcpy, other };

// Reads the owner alone, except for a device hub, whose windows show a device
// only when the title names one. The first rule that holds decides.
Kind kind(std::string_view owner, std::string_view title);

// Whether the text, lower-cased, names an Apple device or system ("iOS 18"
// does, "iOS" alone does not).
bool namesADevice(std::string_view text);

}  // namespace Kestrel::PhoneWindowName
