/*
 * Checks MacVideoPolicy, a set of pure decisions about recording a phone's screen on the Mac. They
 * cover which USB screen belongs to a phone, which screens only one phone claims, and which USB
 * recordings to start and stop. They also cover whether the feature is on, whether to resend a
 * welcome, and whether the Mac can cover a length. Each test runs a table of inputs and compares
 * the whole result.
 */
#include "KestrelCore/Capture/MacVideoPolicy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Kestrel::MacVideoPolicyTests {
namespace {

using Kind = DeviceVideoSourceKind;
using Route = DeviceRoute;
using Models = std::vector<std::string>;
using Screens = std::vector<USBScreenIdentity>;
using MacVideoPolicy::ScreenClaim;

USBScreenIdentity screen(std::string id, std::string name, std::optional<std::string> model = std::nullopt) {
  return USBScreenIdentity{std::move(id), std::move(name), std::move(model)};
}

TEST(MacVideoPolicyUSBDeviceID, AnswersOnlyWhenOneScreenIsCertain) {
  const std::string model = "iPhone15,2";
  // Two screens of different models, used where the model alone must pick screen A.
  const Screens twoModels = {screen("A", "Screen A", model), screen("B", "Screen B", "iPhone14,5")};
  struct Case {
    const char* what;
    std::string phoneName;
    std::optional<std::string> model;
    Route route;
    Screens screens;
    Models nearby;
    std::optional<std::string> expected;
  };
  // Relay and simulator routes never match. Over Wi-Fi only the model counts: there must be one
  // screen of it, one nearby phone with it, and every screen must carry a model. Over USB the
  // nearby list is ignored, and a unique name match after case folding and canonical equivalence
  // is tried first, skipping a match on a screen of another model. Otherwise a single screen of
  // the phone's model wins, or the only screen when it or the phone has no model.
  const std::vector<Case> cases = {
      {"relay never matches", "Phone", model, Route::relay, {screen("A", "Phone", model)}, {}, std::nullopt},
      {"simulator never matches", "Phone", model, Route::simulator, {screen("A", "Phone", model)}, {}, std::nullopt},
      {"wifi by model alone", "Phone", model, Route::wifi, twoModels, {model}, "A"},
      {"wifi, model twice nearby", "Phone", model, Route::wifi, twoModels, {model, model}, std::nullopt},
      {"wifi, a screen without a model", "Phone", model, Route::wifi,
       {screen("A", "Screen A", model), screen("B", "Screen B")}, {model}, std::nullopt},
      {"wifi never matches by name", "Phone", std::nullopt, Route::wifi, {screen("A", "Phone")}, {}, std::nullopt},
      {"usb by name ignoring case", "OFFICE IPHONE", std::nullopt, Route::usb,
       {screen("A", "Office iPhone"), screen("B", "Test phone")}, {}, "A"},
      {"usb by name, folded", "STRASSE", std::nullopt, Route::usb,
       {screen("A", "Stra\u00DFe"), screen("B", "Strasbourg")}, {}, "A"},
      {"usb by name, canonically equal", "CAFE\u0301", std::nullopt, Route::usb,
       {screen("A", "caf\u00E9"), screen("B", "Cafe")}, {}, "A"},
      {"usb by name beats the model", "My Phone", model, Route::usb,
       {screen("A", "Screen A", model), screen("B", "my phone")}, {}, "B"},
      {"usb name match of another model", "Screen B", model, Route::usb, twoModels, {model, model}, "A"},
      {"usb, two screens of the model", "Phone", model, Route::usb,
       {screen("A", "Screen A", model), screen("B", "Screen B", model), screen("C", "Screen C")}, {}, std::nullopt},
      {"usb, one screen without a model", "Phone", model, Route::usb, {screen("A", "Other")}, {}, "A"},
      {"usb, one screen of another model", "Phone", model, Route::usb, {screen("A", "Other", "iPhone14,5")}, {},
       std::nullopt},
      {"usb, no phone model, one screen", "Phone", std::nullopt, Route::usb, {screen("A", "Other", "iPhone14,5")}, {},
       "A"},
      {"usb, two screens named alike", "iPhone", std::nullopt, Route::usb,
       {screen("A", "iPhone"), screen("B", "IPHONE")}, {}, std::nullopt},
      {"usb, no screens", "Phone", model, Route::usb, {}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacVideoPolicy::usbDeviceID(c.phoneName, c.model, c.route, c.screens, c.nearby), c.expected) << c.what;
  }
}

TEST(MacVideoPolicy, UniqueScreensCountDistinctPhonesPerScreen) {
  using Claims = std::map<std::string, ScreenClaim>;
  using Result = std::map<std::string, std::string>;
  // A screen claimed by two different phones is dropped for both keys, while keys of one phone
  // sharing a screen are all kept.
  EXPECT_EQ(MacVideoPolicy::uniqueScreens(Claims{{"k1", {"p1", "s1"}}, {"k2", {"p2", "s1"}}, {"k3", {"p3", "s2"}}}),
            (Result{{"k3", "s2"}}));
  EXPECT_EQ(MacVideoPolicy::uniqueScreens(Claims{{"k1", {"p1", "s1"}}, {"k2", {"p1", "s1"}}}),
            (Result{{"k1", "s1"}, {"k2", "s1"}}));
  EXPECT_EQ(MacVideoPolicy::uniqueScreens(Claims{}), Result{});
}

TEST(MacVideoPolicy, USBChangesKeepAttachedRecordingsWhileOn) {
  using Set = std::set<std::string>;
  struct Case {
    const char* what;
    Set recording, attached, wanted;
    bool enabled;
    Set start, stop;
  };
  // Starts are attached, wanted devices that are not yet recording. Stops are recordings whose
  // device is gone, or every recording when the feature is off. An attached recording that is no
  // longer wanted keeps going.
  const std::vector<Case> cases = {
      {"on", {"a"}, {"a", "b"}, {"b"}, true, {"b"}, {}},
      {"detached", {"a"}, {"b"}, {"b"}, true, {"b"}, {"a"}},
      {"off", {"a"}, {"a", "b"}, {"b"}, false, {}, {"a"}},
      {"wanted but not attached", {}, {"a"}, {"b"}, true, {}, {}},
      {"nothing", {}, {}, {}, true, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MacVideoPolicy::usbChanges(c.recording, c.attached, c.wanted, c.enabled),
              (MacVideoPolicy::USBChanges{c.start, c.stop}))
        << c.what;
  }
}

TEST(MacVideoPolicy, FeatureAndWelcome) {
  struct FeatureCase {
    std::optional<Kind> source;
    bool recording;
    bool understands;
    std::optional<bool> expected;
  };
  // There is no answer when the peer does not understand the feature; otherwise it is on only
  // while recording from a USB device or the simulator.
  const std::vector<FeatureCase> features = {
      {Kind::usbDevice, true, false, std::nullopt}, {Kind::mirroring, true, true, false},
      {std::nullopt, true, true, false},            {Kind::usbDevice, false, true, false},
      {Kind::usbDevice, true, true, true},          {Kind::simulator, true, true, true},
      {Kind::helper, true, true, false},            {Kind::screen, true, true, false},
  };
  for (const FeatureCase& c : features) {
    EXPECT_EQ(MacVideoPolicy::feature(c.source, c.recording, c.understands), c.expected)
        << (c.source ? rawValue(*c.source) : "none") << " " << c.recording << c.understands;
  }

  // These rows resend only when the first flag is not true and the last two are both true, and the
  // second flag differs between the two resending rows.
  EXPECT_TRUE(MacVideoPolicy::shouldResendWelcome(false, true, true, true));
  EXPECT_TRUE(MacVideoPolicy::shouldResendWelcome(std::nullopt, false, true, true));
  EXPECT_FALSE(MacVideoPolicy::shouldResendWelcome(true, true, true, true));
  EXPECT_FALSE(MacVideoPolicy::shouldResendWelcome(false, true, false, true));
  EXPECT_FALSE(MacVideoPolicy::shouldResendWelcome(false, true, true, false));
}

TEST(MacVideoPolicy, MacCoversAtMostAMinute) {
  // The limit is inclusive at 60000, and zero or any negative length counts as covered.
  EXPECT_TRUE(MacVideoPolicy::macCanCover(60000));
  EXPECT_FALSE(MacVideoPolicy::macCanCover(60001));
  EXPECT_TRUE(MacVideoPolicy::macCanCover(0));
  EXPECT_TRUE(MacVideoPolicy::macCanCover(-1));
  EXPECT_TRUE(MacVideoPolicy::macCanCover(std::numeric_limits<std::int64_t>::min()));
  EXPECT_FALSE(MacVideoPolicy::macCanCover(std::numeric_limits<std::int64_t>::max()));
}

}  // namespace
}  // namespace Kestrel::MacVideoPolicyTests
