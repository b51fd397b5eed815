/*
 * Words each failure kind in two ways: a full sentence led by the source's name, and a short
 * phrase for lists.
 */
#include "KestrelCore/Capture/ClipFailure.hpp"

namespace Kestrel {
namespace {

constexpr std::string_view clipFailureRetry = ". Open your app on it, then try again.";

}  // namespace

std::string ClipFailure::sentenceNaming(std::string_view name) const {
  std::string text(name);
  // For noAnswer, a source called Pixel reads "Pixel didn't answer. Open your app on it, then try
  // again."; unsupported, nothingRecorded and said leave the name out.
  switch (kind_) {
    case Kind::noAnswer:
    case Kind::tooSlow:
      text += ' ';
      text += phrase();
      text += clipFailureRetry;
      return text;
    case Kind::unsupported:
      return "This phone can't record clips. Clip this Mac's screen with \u2325\u21E7C instead.";
    case Kind::nothingRecorded: return "Nothing recorded yet. Try again in a few seconds.";
    case Kind::emptyClip: return text + " sent a clip with nothing in it. Try again in a moment.";
    case Kind::said:
      if (!text_.empty()) return text_;
      return "The phone couldn't make the clip. Try again in a moment.";
  }
  // Reached only with a value outside the enum; the bare name is returned.
  return text;
}

std::string_view ClipFailure::phrase() const {
  switch (kind_) {
    case Kind::noAnswer: return "didn't answer";
    case Kind::tooSlow: return "is taking too long";
    case Kind::unsupported: return "can't record clips";
    case Kind::nothingRecorded: return "had nothing recorded yet";
    case Kind::emptyClip: return "sent a clip with nothing in it";
    case Kind::said: return "had no clip";
  }
  return {};
}

}  // namespace Kestrel
