#pragma once
// Comparing model names that adb, phone-side helpers and windows report in
// different punctuation.

#include <string>
#include <string_view>

namespace Kestrel::EmbeddedDeviceRules {

// The letters, marks and numbers of any script, in order, case unchanged:
// "SM-G991B (Galaxy)" gives "SMG991BGalaxy".
std::string filtered(std::string_view text);

// The key that adb models and helpers' reported models are compared by:
// lower-cased, then filtered, so "Pixel_7" and "Pixel 7" both give "pixel7".
std::string adbKey(std::string_view text);

}  // namespace Kestrel::EmbeddedDeviceRules
