/*
 * Drives a DeviceListening state machine through dictation sessions that one phone connection
 * owns, each session keyed by a ticket. The calls are handle (start or stop requests), heard
 * (partial text), finished (final text), expire, abort and connectionClosed. Each call returns the
 * Effects it wants carried out, in order: microphone starts and stops, and Listen or Transcript
 * wire messages addressed to a phone. Tests compare those lists, and sometimes the whole object
 * against a default one to prove that a session leaves no state behind.
 */
#include "KestrelCore/Voice/DeviceListening.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace Kestrel::DeviceListeningTests {
namespace {

using Effects = DeviceListening::Effects;
using StopMic = DeviceListening::StopMic;
using StartMic = DeviceListening::StartMic;

// A fixed base time keeps the expiry arithmetic exact, and at(s) gives the instant s seconds after
// it.
const Date t0 = Date::fromSecondsSince1970(1'700'000'000);
Date at(double seconds) { return Date::fromSecondsSince1970(1'700'000'000 + seconds); }

// Builds the expected Send of a Listen message; the active flag tells the phone whether dictation
// is running for the ticket.
DeviceListening::Send listen(const std::string& ticket, bool active, const std::string& to) {
  return {WireMessage{WireMessage::Listen{ticket, active}}, to};
}
// The final flag separates running partial text, sent by heard, from the one closing text sent
// when the session ends.
DeviceListening::Send transcript(const std::string& ticket, const std::string& text, bool final,
                                 const std::string& to) {
  return {WireMessage{WireMessage::Transcript{ticket, text, final}}, to};
}

// A repeated start from the same phone and ticket only re-acknowledges, without starting the
// microphone again. Empty or unchanged heard text sends nothing.
TEST(DeviceListening, DictatesStopsAndDeliversTheFinalTextOnce) {
  DeviceListening listening;
  EXPECT_EQ(listening.handle("a", "T1", true, true, t0), (Effects{StartMic{}, listen("T1", true, "a")}));
  EXPECT_EQ(listening.handle("a", "T1", true, true, at(1)), (Effects{listen("T1", true, "a")}));
  EXPECT_EQ(listening.heard(""), Effects{});
  EXPECT_EQ(listening.heard("Login"), (Effects{transcript("T1", "Login", false, "a")}));
  EXPECT_EQ(listening.heard("Login"), Effects{});
  // Another phone's or another ticket's stop, and a finish before any stop, are ignored.
  EXPECT_EQ(listening.handle("b", "T1", false, true, at(2)), Effects{});
  EXPECT_EQ(listening.handle("a", "T2", false, true, at(2)), Effects{});
  EXPECT_EQ(listening.finished("a", "T1", "x"), Effects{});
  // The stop only asks the microphone to finish (StopMic{true}); the session stays open, so
  // partial text still flows until finished delivers the final text and the Listen off.
  EXPECT_EQ(listening.handle("a", "T1", false, true, at(3)), (Effects{StopMic{true}}));
  EXPECT_EQ(listening.handle("a", "T1", false, true, at(3)), Effects{});
  EXPECT_EQ(listening.heard("Login fails"), (Effects{transcript("T1", "Login fails", false, "a")}));
  EXPECT_EQ(listening.finished("a", "T1", "Login fails twice"),
            (Effects{transcript("T1", "Login fails twice", true, "a"), listen("T1", false, "a")}));
  // After the final delivery the session is gone, so a second finished is dropped and the object
  // equals a fresh one.
  EXPECT_EQ(listening.finished("a", "T1", "again"), Effects{});
  EXPECT_EQ(listening, DeviceListening{});
}

// A finished with no text falls back to the last heard text for the final transcript.
TEST(DeviceListening, FinishedWithoutTextKeepsWhatWasHeard) {
  DeviceListening listening;
  listening.handle("a", "T1", true, true, t0);
  listening.heard("Crash");
  listening.handle("a", "T1", false, true, t0);
  EXPECT_EQ(listening.finished("a", "T1", std::nullopt),
            (Effects{transcript("T1", "Crash", true, "a"), listen("T1", false, "a")}));
}

// The old owner gets its pending text as a final transcript and a Listen off. No StopMic is
// emitted, because the microphone keeps running for the new session, whose start time moves to the
// takeover instant.
TEST(DeviceListening, ANewPhoneTakesOverWithoutStoppingTheMicrophone) {
  DeviceListening listening;
  listening.handle("a", "T1", true, true, t0);
  listening.heard("half a sentence");
  EXPECT_EQ(listening.handle("b", "T9", true, true, at(5)),
            (Effects{transcript("T1", "half a sentence", true, "a"), listen("T1", false, "a"), StartMic{},
                     listen("T9", true, "b")}));
  ASSERT_TRUE(listening.session);
  EXPECT_EQ(listening.session->startedAt, at(5));
  // The same phone and ticket while stopping starts afresh too.
  listening.handle("b", "T9", false, true, at(6));
  EXPECT_EQ(listening.handle("b", "T9", true, true, at(7)),
            (Effects{transcript("T9", "", true, "b"), listen("T9", false, "b"), StartMic{}, listen("T9", true, "b")}));
}

// A start that isn't permitted (fourth argument false) is answered with Listen off to the asker
// and leaves the running session untouched.
TEST(DeviceListening, RefusedStartLeavesTheRunningDictation) {
  DeviceListening listening;
  listening.handle("a", "T1", true, true, t0);
  const DeviceListening before = listening;
  EXPECT_EQ(listening.handle("b", "T2", true, false, at(1)), (Effects{listen("T2", false, "b")}));
  EXPECT_EQ(listening, before);
}

// Length is counted in user-perceived characters: each "e" plus combining accent is one character,
// though two code points and three UTF-8 bytes, so 200 of them (600 bytes) pass and a 201st fails.
// Rejected IDs produce no effects and no state.
TEST(DeviceListening, TicketIDsOfOneToTwoHundredCharactersAreAccepted) {
  const std::string longest(200, 'x');
  std::string accented;
  for (int i = 0; i < 200; ++i) accented += "e\u0301";
  for (const std::string& id : {longest, accented}) {
    DeviceListening listening;
    EXPECT_EQ(listening.handle("a", id, true, true, t0).size(), 2U);
  }
  for (const std::string& id : {std::string(), std::string(201, 'x'), accented + "e"}) {
    DeviceListening listening;
    EXPECT_EQ(listening.handle("a", id, true, true, t0), Effects{});
    EXPECT_EQ(listening, DeviceListening{});
  }
}

// The limit is inclusive at 120 seconds after startedAt. The session then stays in stopping, so
// later expire calls do nothing until finished arrives.
TEST(DeviceListening, ExpiresAtTwoMinutesOnce) {
  DeviceListening listening;
  listening.handle("a", "T1", true, true, t0);
  EXPECT_EQ(listening.expire(at(119.9)), Effects{});
  EXPECT_EQ(listening.expire(at(120)), (Effects{StopMic{true}}));
  EXPECT_EQ(listening.expire(at(300)), Effects{});
  EXPECT_TRUE(listening.session->stopping);
}

// Abort stops the microphone without waiting for a finish (StopMic{false}) and flushes the heard
// text as final at once.
TEST(DeviceListening, AbortAndClosedConnectionEndAtOnce) {
  DeviceListening listening;
  EXPECT_EQ(listening.abort(), Effects{});
  listening.handle("a", "T1", true, true, t0);
  listening.heard("so far");
  listening.handle("a", "T1", false, true, t0);
  EXPECT_EQ(listening.abort(),
            (Effects{StopMic{false}, transcript("T1", "so far", true, "a"), listen("T1", false, "a")}));
  EXPECT_FALSE(listening.session);

  listening.handle("a", "T1", true, true, t0);
  // Only the owning connection's close ends the session, and it sends nothing to a phone that is
  // gone; later heard text is ignored.
  EXPECT_EQ(listening.connectionClosed("b"), Effects{});
  EXPECT_EQ(listening.connectionClosed("a"), (Effects{StopMic{false}}));
  EXPECT_FALSE(listening.session);
  EXPECT_EQ(listening.heard("late"), Effects{});
}

}  // namespace
}  // namespace Kestrel::DeviceListeningTests
