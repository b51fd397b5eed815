/*
 * Tests the texts ClipFailure produces byte for byte. sentence() without a source speaks of "Your
 * phone", and with a Simulator source names it by name, kind and ordinal. phrase() gives the short
 * fragment for each case. Equality compares the case and, for said, its words.
 */
#include "KestrelCore/Capture/ClipFailure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrel::ClipFailureTests {
namespace {

TEST(ClipFailure, SentencesAndPhrasesByteForByte) {
  const ClipSource simulator{.id = "window:7", .name = "iPhone 15", .kind = ClipSource::Kind::simulator, .ordinal = 2};
  struct Case {
    ClipFailure failure;
    std::string withoutSource;
    std::string withSimulator;
    std::string phrase;
  };
  // unsupported and nothingRecorded give the same sentence with or without a source.
  const std::string unsupported = "This phone can't record clips. Clip this Mac's screen with \xE2\x8C\xA5\xE2\x87\xA7" "C instead.";
  const std::string nothingYet = "Nothing recorded yet. Try again in a few seconds.";
  // said passes its text through unchanged, and an empty said falls back to a generic sentence.
  // Both share the phrase "had no clip".
  const std::vector<Case> cases = {
      {ClipFailure::noAnswer(), "Your phone didn't answer. Open your app on it, then try again.",
       "iPhone 15 \xC2\xB7 Simulator (2) didn't answer. Open your app on it, then try again.", "didn't answer"},
      {ClipFailure::tooSlow(), "Your phone is taking too long. Open your app on it, then try again.",
       "iPhone 15 \xC2\xB7 Simulator (2) is taking too long. Open your app on it, then try again.",
       "is taking too long"},
      {ClipFailure::unsupported(), unsupported, unsupported, "can't record clips"},
      {ClipFailure::nothingRecorded(), nothingYet, nothingYet, "had nothing recorded yet"},
      {ClipFailure::emptyClip(), "Your phone sent a clip with nothing in it. Try again in a moment.",
       "iPhone 15 \xC2\xB7 Simulator (2) sent a clip with nothing in it. Try again in a moment.",
       "sent a clip with nothing in it"},
      {ClipFailure::said("Recording is off in Settings."), "Recording is off in Settings.",
       "Recording is off in Settings.", "had no clip"},
      {ClipFailure::said(""), "The phone couldn't make the clip. Try again in a moment.",
       "The phone couldn't make the clip. Try again in a moment.", "had no clip"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.failure.sentence(), c.withoutSource);
    EXPECT_EQ(c.failure.sentence(simulator), c.withSimulator);
    EXPECT_EQ(c.failure.phrase(), c.phrase);
  }
}

TEST(ClipFailure, EqualWhenTheCaseAndTheWordsAgree) {
  EXPECT_EQ(ClipFailure::said("a"), ClipFailure::said("a"));
  EXPECT_NE(ClipFailure::said("a"), ClipFailure::said("b"));
  // An empty said is still a said, so it differs from noAnswer.
  EXPECT_NE(ClipFailure::said(""), ClipFailure::noAnswer());
  EXPECT_EQ(ClipFailure::tooSlow(), ClipFailure::tooSlow());
}

}  // namespace
}  // namespace Kestrel::ClipFailureTests
