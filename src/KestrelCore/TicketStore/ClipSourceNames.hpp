#pragma once
// Matching devices, their phone-side helpers and screen windows by name.
// Names differ in case, spacing and punctuation from one source to another,
// so callers compare keys, never the raw names.

#include <string>
#include <string_view>

namespace Kestrel::ClipSourceNames {

// The name lower-cased (root locale, full mappings), keeping only the
// user-perceived characters that begin with a letter or a number:
// "iPhone 15 Pro (2)" and "iphone-15-pro 2" both give "iphone15pro2".
std::string key(std::string_view name);

// Whether the name is one that emulators share, so that it never identifies
// one device.
bool isGenericEmulatorName(std::string_view name);

}  // namespace Kestrel::ClipSourceNames
