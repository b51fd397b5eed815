#pragma once
// Text helpers the React Native installer's sources share.

#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::ReactNativeText {

// The text as a regular-expression literal: every ASCII character that is
// not a letter or digit escaped, which the pattern engine reads as itself.
std::string patternLiteral(std::string_view text);
// The text as the content of a JSON string: quote, backslash and control
// characters escaped, everything else as it is (ill-formed bytes as U+FFFD).
std::string jsonStringContent(std::string_view text);

}  // namespace Kestrel::ReactNativeText
