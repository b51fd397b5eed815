/*
 * Tests how voice input is routed between paired phones and the Mac, how a device's paused reason
 * becomes status text, the titles, details and symbols each route shows, and how VoiceDevice reads
 * and writes JSON. The router takes its two flags at construction and a device list when route is
 * called. Status text from the most recently active device feeds the Mac and Off routes, so the
 * wording of the three parts is checked together.
 */
#include "KestrelCore/Voice/VoiceRouting.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::VoiceRoutingTests {
namespace {

using namespace TestSupport;
using State = VoiceDevice::State;

// Times are offsets from a fixed base, so only their order and differences matter to the router.
Date at(double seconds) { return Date::fromSecondsSince1970(1'700'000'000 + seconds); }

// The device name is the id followed by " phone", which the expected titles below depend on.
VoiceDevice device(std::string id, State state, double active, std::optional<std::string> reason = std::nullopt) {
  return VoiceDevice{id, id + " phone", state, std::move(reason), at(active)};
}

TEST(VoiceRouter, ChoosesTheLatestListeningPhoneOrTheMac) {
  struct Case {
    VoiceRouter router;
    std::vector<VoiceDevice> devices;
    VoiceRoute expected;
  };
  const VoiceDevice a = device("A", State::listening, 10);
  const VoiceDevice b = device("B", State::listening, 10);
  const VoiceDevice pausedLater = device("P", State::paused, 50, "background");
  // With hands-free off, the route is off whatever the devices are. Otherwise the listening phone
  // with the latest activity wins, and the earlier list entry wins a tie; paused phones never win,
  // even when they are later. With no listening phone, the route falls back to the Mac when the
  // second flag allows it, carrying the latest device's status. If the flag does not allow it, the
  // route is Off, with that status joined to the Mac-not-allowed sentence.
  const std::vector<Case> cases = {
      {{false, true}, {a}, {VoiceRoute::HandsFreeOff{}}},
      {{true, true}, {a, b}, {VoiceRoute::Phone{"A", "A phone"}}},
      {{true, true}, {device("C", State::listening, 5), b}, {VoiceRoute::Phone{"B", "B phone"}}},
      {{true, false}, {pausedLater, a}, {VoiceRoute::Phone{"A", "A phone"}}},
      {{true, true}, {}, {VoiceRoute::Mac{std::nullopt}}},
      {{true, true}, {pausedLater, device("U", State::unavailable, 1)}, {VoiceRoute::Mac{"P phone: app isn't open"}}},
      {{true, false}, {}, {VoiceRoute::Off{"This Mac's microphone is not allowed."}}},
      {{true, false},
       {VoiceDevice{"t", "Test iPhone", State::paused, "appAudio", at(0)}},
       {VoiceRoute::Off{"Test iPhone: your app is using audio. This Mac's microphone is not allowed."}}},
  };
  // menuTitle is streamed so a failing case shows which route it produced.
  for (const Case& c : cases) EXPECT_EQ(c.router.route(c.devices), c.expected) << c.expected.menuTitle();
}

TEST(VoiceDevice, StatusTextNamesTheReasonOfTheLatestPhone) {
  const std::vector<std::pair<std::optional<std::string>, std::string>> rows = {
      {"background", "X: app isn't open"},
      {"appAudio", "X: your app is using audio"},
      {"noPermission", "X: mic not allowed"},
      {"notDetermined", "X: mic permission not asked yet"},
      {"unsupported", "X: phone listening isn't available for this app"},
      {"disabled", "X: phone mic turned off"},
      {"handsFreeOff", "X: hands-free is off"},
      {"Background", "X can't listen right now"},
      {std::nullopt, "X can't listen right now"},
  };
  // The reason of the latest device, X, is used and the older device is ignored. Reasons match
  // case-sensitively, so "Background" and a missing reason both fall back to the generic wording.
  for (const auto& [reason, text] : rows) {
    const std::vector<VoiceDevice> devices = {VoiceDevice{"1", "Old", State::paused, "disabled", at(0)},
                                              VoiceDevice{"2", "X", State::paused, reason, at(1)}};
    EXPECT_EQ(VoiceDevice::statusText(devices), text);
  }
  // With no devices there is no status text at all.
  EXPECT_EQ(VoiceDevice::statusText({}), std::nullopt);
}

TEST(VoiceRoute, TitlesDetailsAndSymbols) {
  const VoiceRoute phone{VoiceRoute::Phone{"1", "Ana's iPhone"}};
  EXPECT_EQ(phone.menuTitle(), "Listening on Ana's iPhone");
  EXPECT_EQ(phone.detail(), "Your phone's mic is on while the app is open. Say \x22QUIBO, clip that\x22 anytime.");
  EXPECT_EQ(phone.symbol(), "iphone.radiowaves.left.and.right");
  EXPECT_TRUE(phone.isPhone());

  const VoiceRoute mac{VoiceRoute::Mac{"X can't listen right now"}};
  EXPECT_EQ(mac.menuTitle(), "Listening on this Mac");
  // A Mac route with a reason puts it before the detail, followed by a period; without a reason
  // the detail starts with the generic sentence.
  EXPECT_EQ(mac.detail(), "X can't listen right now. Using this Mac's mic. Say \x22QUIBO, clip that\x22 anytime.");
  EXPECT_EQ(VoiceRoute{VoiceRoute::Mac{}}.detail(), "Using this Mac's mic. Say \x22QUIBO, clip that\x22 anytime.");
  EXPECT_EQ(mac.symbol(), "laptopcomputer");
  EXPECT_FALSE(mac.isPhone());

  const VoiceRoute off{VoiceRoute::Off{"why"}};
  EXPECT_EQ(off.menuTitle(), "Not listening right now");
  EXPECT_EQ(off.detail(), "why");
  EXPECT_EQ(off.symbol(), "mic.slash");

  const VoiceRoute handsFreeOff{VoiceRoute::HandsFreeOff{}};
  EXPECT_EQ(handsFreeOff.menuTitle(), "Hands-free is off");
  EXPECT_EQ(handsFreeOff.detail(), "Tap Clip or shake the phone instead");
  EXPECT_EQ(handsFreeOff.symbol(), "mic.slash");
}

TEST(VoiceDevice, CodesWithoutAnAbsentReasonAndRefusesUnknownStates) {
  // An absent reason decodes as empty and is left out when encoding, so only four keys are
  // written. Round trips must reproduce both a device without a reason and one with a reason.
  const VoiceDevice paused = decode<VoiceDevice>(
      R"({"id":"1","name":"Test iPhone","state":"paused","lastActive":"2024-05-01T10:00:00.000Z"})");
  EXPECT_EQ(paused.reason, std::nullopt);
  EXPECT_EQ(paused.state, State::paused);
  EXPECT_EQ(encodedKeys(paused), (std::set<std::string>{"id", "name", "state", "lastActive"}));
  expectRoundTrip(paused);
  expectRoundTrip(VoiceDevice{"2", "Pixel", State::unavailable, "noPermission", at(0.5)});

  // An unknown state, and a missing state, name or lastActive, each fail to decode instead of
  // falling back to a default.
  for (const std::string_view json : {
           R"({"id":"1","name":"n","state":"sleeping","lastActive":"2024-05-01T10:00:00.000Z"})",
           R"({"id":"1","name":"n","lastActive":"2024-05-01T10:00:00.000Z"})",
           R"({"id":"1","state":"paused","lastActive":"2024-05-01T10:00:00.000Z"})",
           R"({"id":"1","name":"n","state":"paused"})",
       }) {
    (void)decodeError<VoiceDevice>(json);
  }
}

}  // namespace
}  // namespace Kestrel::VoiceRoutingTests
