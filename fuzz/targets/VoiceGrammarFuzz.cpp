// A transcript, which can come from a phone's recogniser: tokenised and
// matched under every combination of flags. Token ranges tile the text in
// order, clip lengths stay within their bounds and notes are never empty.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "FuzzTarget.hpp"
#include "KestrelCore/Voice/VoiceGrammar.hpp"

KESTREL_FUZZ_TARGET(VoiceGrammar) {
  using namespace Kestrel;
  std::size_t previousEnd = 0;
  for (const VoiceGrammar::Token& token : VoiceGrammar::tokens(data)) {
    if (token.start < previousEnd || token.end <= token.start || token.end > data.size()) {
      Fuzz::fail("token ranges out of order or outside the transcript");
    }
    previousEnd = token.end;
  }
  for (int flags = 0; flags < 8; ++flags) {
    const auto found = VoiceGrammar::match(data, (flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0);
    if (!found) continue;
    if (const auto* clip = std::get_if<VoiceGrammar::Clip>(&*found)) {
      if (clip->seconds < VoiceGrammar::minSeconds || clip->seconds > VoiceGrammar::maxSeconds) {
        Fuzz::fail("a clip length outside its bounds");
      }
      if (clip->note && clip->note->empty()) Fuzz::fail("an empty clip note");
    }
    if (const auto* note = std::get_if<VoiceGrammar::Note>(&*found); note && note->text.empty()) {
      Fuzz::fail("an empty note");
    }
  }
  if (VoiceGrammar::containsWakeWord(data) != (VoiceGrammar::wakeWordCount(data) > 0)) {
    Fuzz::fail("wake word count and test disagree");
  }
}
