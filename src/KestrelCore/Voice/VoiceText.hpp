#pragma once
// Trimming for texts the recogniser and the host hand in: by whole code
// points, so a cut never splits a character.

#include <string_view>

namespace Kestrel::VoiceText {

// Without white space and line breaks at either end.
std::string_view trimmed(std::string_view text);
// Without spaces and tabs at either end; line breaks stay.
std::string_view trimmedOfSpacesAndTabs(std::string_view text);

}  // namespace Kestrel::VoiceText
