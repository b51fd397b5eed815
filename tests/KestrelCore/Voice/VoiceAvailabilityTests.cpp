/*
 * Covers the voice-availability helpers: the wording and fix for each unavailable reason, the
 * order in which permission checks win, the restart backoff after listening sessions end, and how
 * dictation phrases are joined onto a base text. ListeningBackoff keeps state, so its test depends
 * on the exact sequence of sessionEnded calls. Failures accumulate until a healthy session, a
 * heard phrase or reset clears them.
 */
#include "KestrelCore/Voice/VoiceAvailability.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace Kestrel::VoiceAvailabilityTests {
namespace {

using Fix = VoiceUnavailableText::Fix;
using Restart = ListeningBackoff::Restart;
using GiveUp = ListeningBackoff::GiveUp;

TEST(VoiceUnavailable, TextsFixesAndButtons) {
  struct Row {
    VoiceUnavailable reason;
    std::string_view message, shortText;
    Fix fix;
    std::optional<std::string_view> fixTitle;
  };
  // Only noInputDevice offers no fix and no button title; failing is the one reason whose fix is a
  // retry, and the other three point to Doctor.
  const std::vector<Row> rows = {
      {VoiceUnavailable::microphoneDenied,
       "QUIBO isn't allowed to use the microphone. Open Doctor to switch it on.", "Microphone isn't allowed",
       Fix::doctor, "Open Doctor"},
      {VoiceUnavailable::speechDenied,
       "QUIBO isn't allowed to turn speech into text. Open Doctor to switch it on.",
       "Speech Recognition isn't allowed", Fix::doctor, "Open Doctor"},
      {VoiceUnavailable::noInputDevice, "No microphone found. Plug one in, or pick one in System Settings.",
       "No microphone", Fix::none, std::nullopt},
      {VoiceUnavailable::recognizerUnavailable,
       "This Mac can't turn speech into text yet. Turn on Dictation in System Settings, under Keyboard.",
       "Speech isn't available", Fix::doctor, "Open Doctor"},
      {VoiceUnavailable::failing, "Voice stopped working. Tap the mic to try again.", "Voice stopped", Fix::retry,
       "Try again"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(VoiceUnavailableText::message(row.reason), row.message);
    EXPECT_EQ(VoiceUnavailableText::shortText(row.reason), row.shortText);
    EXPECT_EQ(VoiceUnavailableText::fix(row.reason), row.fix);
    EXPECT_EQ(VoiceUnavailableText::fixTitle(row.reason), row.fixTitle);
  }
}

TEST(VoiceAvailability, AsksAboutTheMicrophoneFirst) {
  // A denied microphone wins over every later check, then denied speech, then the reason passed
  // in. With both permissions granted and no other reason, the result is empty.
  EXPECT_EQ(VoiceAvailability::evaluate(false, false, VoiceUnavailable::failing), VoiceUnavailable::microphoneDenied);
  EXPECT_EQ(VoiceAvailability::evaluate(true, false, VoiceUnavailable::failing), VoiceUnavailable::speechDenied);
  EXPECT_EQ(VoiceAvailability::evaluate(true, true, VoiceUnavailable::noInputDevice), VoiceUnavailable::noInputDevice);
  EXPECT_EQ(VoiceAvailability::evaluate(true, true, std::nullopt), std::nullopt);
}

TEST(ListeningBackoff, BacksOffDoublingThenGivesUp) {
  // With a first argument of 2 and a limit of 3, sessions shorter than 2 seconds count as
  // failures, and the third failure in a row gives up.
  ListeningBackoff three(2, 3);
  EXPECT_EQ(three.sessionEnded(0.2, false), ListeningBackoff::Decision(Restart{0.5}));
  EXPECT_EQ(three.sessionEnded(0.2, false), ListeningBackoff::Decision(Restart{1}));
  // A 2-second session counts as healthy: it restarts after 0.1 and clears the failure count. A
  // short session that heard something does the same.
  EXPECT_EQ(three.sessionEnded(2, false), ListeningBackoff::Decision(Restart{0.1}));
  EXPECT_EQ(three.failures(), 0);
  EXPECT_EQ(three.sessionEnded(0.2, false), ListeningBackoff::Decision(Restart{0.5}));
  EXPECT_EQ(three.sessionEnded(0.2, true), ListeningBackoff::Decision(Restart{0.1}));
  // NaN durations count as failures, so after two of them the third call gives up. Further
  // failures keep giving up while the count grows to 4.
  for (int i = 0; i < 2; ++i) three.sessionEnded(std::nan(""), false);
  EXPECT_EQ(three.sessionEnded(std::numeric_limits<double>::quiet_NaN(), false), ListeningBackoff::Decision(GiveUp{}));
  EXPECT_EQ(three.sessionEnded(0, false), ListeningBackoff::Decision(GiveUp{}));
  EXPECT_EQ(three.failures(), 4);
  three.reset();
  EXPECT_EQ(three.sessionEnded(0, false), ListeningBackoff::Decision(Restart{0.5}));

  // A limit of 0 or 1 gives up on the very first failure.
  for (const std::int64_t most : {0, 1}) {
    ListeningBackoff backoff(2, most);
    EXPECT_EQ(backoff.sessionEnded(0, false), ListeningBackoff::Decision(GiveUp{})) << most;
  }

  ListeningBackoff many(2, 100);
  std::vector<double> delays;
  // Delays start at 0.5 and double with each failure up to a 30-second ceiling: 16 doubled is 32,
  // which is held at 30.
  for (int i = 0; i < 8; ++i) delays.push_back(std::get<Restart>(many.sessionEnded(0, false)).after);
  EXPECT_EQ(delays, (std::vector<double>{0.5, 1, 2, 4, 8, 16, 30, 30}));
}

TEST(DictationTranscript, JoinsTrimmedPhrases) {
  DictationTranscript dictation("Login fails");
  EXPECT_FALSE(dictation.heardSomething());
  // update replaces the pending phrase and commit fixes it in place; text joins the base and the
  // phrases with single spaces after trimming each one.
  dictation.update("on iPad");
  dictation.commit();
  dictation.update(" after rotating ");
  EXPECT_EQ(dictation.text(), "Login fails on iPad after rotating");
  EXPECT_EQ(dictation.base(), "Login fails");

  DictationTranscript empty("");
  // A spaces-only phrase does not count as heard, and committing it leaves a transcript equal to a
  // fresh one. Per the next asserts, a newline-only phrase does count as heard, no-break spaces
  // are trimmed, and a committed phrase keeps heardSomething true after an empty update.
  empty.update("   ");
  EXPECT_FALSE(empty.heardSomething());
  empty.commit();
  EXPECT_EQ(empty, DictationTranscript(""));
  empty.update("\n");
  EXPECT_TRUE(empty.heardSomething());
  empty.update("\u00A0first\n");
  EXPECT_EQ(empty.text(), "first");
  empty.commit();
  empty.update("");
  EXPECT_TRUE(empty.heardSomething());
}

}  // namespace
}  // namespace Kestrel::VoiceAvailabilityTests
