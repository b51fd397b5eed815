/*
 * Pins the behaviour of the hands-free helpers in HandsFree: the initial setting, how the setting
 * is placed in the welcome Features and when a welcome is resent, the permission checks for
 * listening, and the status Row built for each VoiceRoute. It also fixes the user-facing text
 * constants byte for byte and checks the firewall-state parsing in NetworkPrompts. Most tests are
 * case tables compared with EXPECT_EQ, streaming a label so that a failing row can be identified.
 */
#include "KestrelCore/Voice/HandsFree.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::HandsFreeTests {
namespace {

using namespace TestSupport;
using HandsFree::Row;
using Glyph = Row::Glyph;

TEST(HandsFree, DefaultWelcomeAndResend) {
  // A missing stored value counts as off.
  EXPECT_FALSE(HandsFree::initial(std::nullopt));
  EXPECT_FALSE(HandsFree::initial(false));
  EXPECT_TRUE(HandsFree::initial(true));

  Features features;
  features.handsFree = HandsFree::welcomeValue(false);
  // Off is left out of the encoded JSON entirely rather than written as false, so clients that
  // don't know the key see the same thing.
  EXPECT_FALSE(encodedKeys(features).contains("handsFree"));
  EXPECT_FALSE(HandsFree::isOn(features));
  features.handsFree = HandsFree::welcomeValue(true);
  EXPECT_TRUE(HandsFree::isOn(features));

  ClientInfo modern;
  modern.capabilities = {"handsFree"};
  const ClientInfo old;
  // A resend is expected only when the value changes from off to on and the client lists the
  // "handsFree" capability; an unchanged value or an older client gets none.
  EXPECT_TRUE(HandsFree::shouldResendWelcome(false, true, modern));
  EXPECT_FALSE(HandsFree::shouldResendWelcome(true, true, modern));
  EXPECT_FALSE(HandsFree::shouldResendWelcome(false, true, old));

  std::vector<std::string_view> sources;
  for (const HandsFree::Source source : HandsFree::allSources) sources.push_back(HandsFree::rawValue(source));
  // The raw values are fixed in this order, so renaming one changes what is encoded.
  EXPECT_EQ(sources, (std::vector<std::string_view>{"onboarding", "settings", "panel", "shortcut"}));
}

TEST(HandsFree, MayListenOnlyWhenEverythingAllows) {
  const VoiceRoute mac{VoiceRoute::Mac{}};
  const VoiceRoute phone{VoiceRoute::Phone{"1", "P"}};
  // The Mac listens for the wake word only with hands-free on, the Mac route and the third flag
  // set; each other row clears one of the three.
  EXPECT_TRUE(HandsFree::macMayListenForWakeWord(true, mac, true));
  EXPECT_FALSE(HandsFree::macMayListenForWakeWord(false, mac, true));
  EXPECT_FALSE(HandsFree::macMayListenForWakeWord(true, phone, true));
  EXPECT_FALSE(HandsFree::macMayListenForWakeWord(true, mac, false));
  // Answering needs the first two flags true and the third false.
  EXPECT_TRUE(HandsFree::mayAnswerListenRequest(true, true, false));
  EXPECT_FALSE(HandsFree::mayAnswerListenRequest(false, true, false));
  EXPECT_FALSE(HandsFree::mayAnswerListenRequest(true, false, false));
  EXPECT_FALSE(HandsFree::mayAnswerListenRequest(true, true, true));
}

TEST(HandsFree, RowsForEachRoute) {
  const std::string_view say = "Say \xE2\x80\x9CQUIBO, clip that\xE2\x80\x9D";
  const HandsFree::PhoneNeedingPermission asking{"dev-1", "Test iPhone"};
  struct Case {
    bool handsFree;
    VoiceRoute route;
    bool macMic;
    bool somethingToClip;
    std::optional<HandsFree::PhoneNeedingPermission> phone;
    Row expected;
  };
  // Hands-free off always gives the micSlash row with false in the fourth field, whatever the
  // route. A phone route shows orange even with nothing to clip, but the Mac route needs something
  // to clip. Off routes show their reason. A missing Mac microphone permission asks to allow it
  // before asking a phone that needs permission.
  const std::vector<Case> cases = {
      {false, {VoiceRoute::Mac{}}, true, true, asking,
       {Glyph::micSlash, "Hands-free clips", "Tap Clip or shake the phone instead", false, std::nullopt}},
      {true, {VoiceRoute::Phone{"1", "Ana"}}, true, false, std::nullopt,
       {Glyph::orangeDot, "Listening on Ana", std::string(say), true, std::nullopt}},
      {true, {VoiceRoute::Mac{}}, true, true, std::nullopt,
       {Glyph::orangeDot, "Listening on this Mac", std::string(say), true, std::nullopt}},
      {true, {VoiceRoute::Mac{}}, true, false, std::nullopt,
       {Glyph::greyDot, "Not listening right now",
        "Open your app on a phone or the Simulator, and this Mac will listen.", true, std::nullopt}},
      {true, {VoiceRoute::Off{"why"}}, false, true, asking,
       {Glyph::greyDot, "Not listening right now", "why", true, Row::AllowMicrophone{}}},
      {true, {VoiceRoute::Off{"why"}}, true, true, asking,
       {Glyph::greyDot, "Not listening right now", "why", true, Row::AskPhone{"dev-1"}}},
      {true, {VoiceRoute::Off{"why"}}, true, true, std::nullopt,
       {Glyph::greyDot, "Not listening right now", "why", true, std::nullopt}},
      {true, {VoiceRoute::HandsFreeOff{}}, true, true, std::nullopt,
       {Glyph::greyDot, "Not listening right now", "Starting\xE2\x80\xA6", true, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandsFree::row(c.handsFree, c.route, c.macMic, c.somethingToClip, c.phone), c.expected)
        << c.expected.title;
  }
  // The fix title follows the fix kind, and there is none without a fix.
  EXPECT_EQ(cases[4].expected.fixTitle(), "Allow\xE2\x80\xA6");
  EXPECT_EQ(cases[5].expected.fixTitle(), "Ask on iPhone");
  EXPECT_EQ(cases[6].expected.fixTitle(), std::nullopt);
}

TEST(HandsFree, TextsAreTypographic) {
  const std::vector<std::pair<std::string_view, std::string_view>> texts = {
      {HandsFree::offTitle, "Hands-free clips"},
      {HandsFree::offSubtitle, "Tap Clip or shake the phone instead"},
      {HandsFree::notListeningTitle, "Not listening right now"},
      {HandsFree::sayLine, "Say \xE2\x80\x9CQUIBO, clip that\xE2\x80\x9D"},
      {HandsFree::chipLead, "or say "},
      {HandsFree::chipPhrase, "\xE2\x80\x9CQUIBO, clip that\xE2\x80\x9D"},
      {HandsFree::settingsTitle, "Hands-free \xE2\x80\x9CQUIBO, clip that\xE2\x80\x9D"},
      {HandsFree::settingsLine,
       "Say \xE2\x80\x9CQUIBO, clip that\xE2\x80\x9D to save the last 30 seconds. While it\xE2\x80\x99s on, QUIBO "
       "listens on your phone or your Mac, and the orange mic icon shows."},
      {HandsFree::settingsAdvancedHeader, "Advanced"},
      {HandsFree::preferTitle, "Listen with"},
      {HandsFree::preferFooter, "Automatic uses your phone while the app is open and this Mac when it cannot."},
      {HandsFree::onboardingTitle, "The orange mic icon"},
      {HandsFree::onboardingLine,
       "This orange mic icon means QUIBO is using your iPhone\xE2\x80\x99s screen or listening for you."},
      {HandsFree::onboardingTurnOn, "Turn on"},
      {HandsFree::onboardingNotNow, "Not now"},
      {HandsFree::onboardingMicNote,
       "This Mac\xE2\x80\x99s microphone is not allowed yet, so only your phone will listen. You can allow it later "
       "from the menu bar."},
  };
  // Each constant is compared with its expected bytes written as UTF-8 escapes, so a plain ASCII
  // quote or ellipsis in the constant fails.
  for (const auto& [constant, bytes] : texts) EXPECT_EQ(constant, bytes);
}

TEST(NetworkPrompts, ReadsTheFirewallState) {
  // A numeric State decides first, where 0 means off and 1 or 2 mean on. Texts without a usable
  // number fall back to the words enabled or disabled, including a lowercase state with a
  // non-numeric or overflowing value, and text with neither gives no answer.
  const std::vector<std::pair<std::string_view, std::optional<bool>>> cases = {
      {"Firewall is enabled. (State = 1)", true},
      {"Firewall is disabled. (State = 0)", false},
      {"State = 2", true},
      {"Firewall is enabled.", true},
      {"Firewall is disabled.", false},
      {"state = x, disabled", false},
      {"state = 99999999999999999999999 enabled", true},
      {"error", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(NetworkPrompts::firewallEnabled(text), expected) << text;
  // The denied code is pinned to the exact value the code compares against.
  EXPECT_EQ(NetworkPrompts::policyDeniedCode, -65570);
}

}  // namespace
}  // namespace Kestrel::HandsFreeTests
