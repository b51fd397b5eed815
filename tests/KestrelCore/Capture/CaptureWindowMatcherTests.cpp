/*
 * Tests CaptureWindowMatcher, which picks the capture candidate behind a circled window or an adb
 * device listing. device() reads Simulator window titles as a name key plus an optional OS
 * version. Other phone windows go through a clip plan chosen by window kind. helperForSimulator
 * matches a name and a runtime string, and helperForAdb matches an adb model against Android
 * candidates. The factories set only the fields each rule reads, and results are compared by
 * connection ID. expectEitherOrder makes sure candidates that look alike are never told apart by
 * list position.
 */
#include "KestrelCore/Capture/CaptureWindowMatcher.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace Kestrel::CaptureWindowMatcherTests {
namespace {

using WindowKind = PhoneWindowName::Kind;
using State = AdbDevice::State;

// An iOS candidate on this Mac with a screen size, the shape a Simulator helper has. `understands`
// defaults to true so a test can turn it off.
CaptureCandidate simulator(std::string id, std::string helperName, std::string osVersion, bool understands = true) {
  return {.connectionID = std::move(id),
          .name = "iPhone",
          .helperName = std::move(helperName),
          .osName = "iOS",
          .osVersion = std::move(osVersion),
          .onThisMac = true,
          .screen = {393, 852},
          .understandsCapture = understands};
}

// An iOS candidate with onThisMac left at its default. The Simulator cases treat such a device as
// being off this Mac.
CaptureCandidate iPhone(std::string id, std::string name) {
  return {.connectionID = std::move(id), .name = std::move(name), .osName = "iOS", .osVersion = "18.0",
          .understandsCapture = true};
}

// `onThisMac` true marks an emulator on this Mac. false is a physical device, which the scrcpy
// plan uses.
CaptureCandidate android(std::string id, std::string name, std::optional<std::string> model, bool onThisMac = false) {
  return {.connectionID = std::move(id),
          .name = std::move(name),
          .model = std::move(model),
          .osName = "Android",
          .osVersion = "14",
          .isAndroid = true,
          .onThisMac = onThisMac,
          .understandsCapture = true};
}

// Only id, title and kind vary; the owner is fixed.
ClipWindowInfo window(std::uint32_t id, std::string title, WindowKind kind) {
  return {.id = id, .owner = "owner", .title = std::move(title), .kind = kind};
}

// Reduces a candidate to its connection ID, with no candidate giving nullopt, so expectations can
// be written as strings.
std::optional<std::string> connectionOf(const std::optional<CaptureCandidate>& candidate) {
  if (!candidate) return std::nullopt;
  return candidate->connectionID;
}

// The answer for the candidates in their order and reversed: interchangeable
// candidates must not be told apart by their order.
void expectEitherOrder(std::vector<CaptureCandidate> candidates, const std::optional<std::string>& expected,
                       const auto& match) {
  // `match` is called with the list as given and then reversed. Both calls must give the same
  // connection.
  EXPECT_EQ(connectionOf(match(candidates)), expected);
  std::reverse(candidates.begin(), candidates.end());
  EXPECT_EQ(connectionOf(match(candidates)), expected) << "reversed";
}

TEST(CaptureWindowMatcherSimulator, TitleOSBreaksTiesOnlyWithAnEnDash) {
  // Each row pairs a Simulator title with candidates. The rows show the en dash form carries an OS
  // version that only breaks ties between equal names. A single name match wins even when the
  // title's OS differs: "iphone-15 – iOS 18.0" still picks the candidate on 17.2. Titles whose
  // name key is empty, Android candidates and devices off this Mac never match.
  struct Case {
    std::string title;
    std::vector<CaptureCandidate> candidates;
    std::optional<std::string> connection;
  };
  const std::vector<Case> cases = {
      {"iPhone 15 \u2013 iOS 17.2", {simulator("a", "iPhone 15", "17.2"), simulator("b", "iPhone 15", "18.0")}, "a"},
      {"iPhone 15 \u2013 iOS 18.0", {simulator("a", "iPhone 15", "17.2"), simulator("b", "iPhone 15", "18.0")}, "b"},
      // The hyphen form has no OS part, so both stay.
      {"iPhone 15 - iOS 17.2", {simulator("a", "iPhone 15", "17.2"), simulator("b", "iPhone 15", "18.0")}, std::nullopt},
      // An OS no candidate runs keeps all of them.
      {"iPhone 15 \u2013 iOS 16.4", {simulator("a", "iPhone 15", "17.2"), simulator("b", "iPhone 15", "18.0")},
       std::nullopt},
      {"iPhone 15 \u2013 iOS 17.2", {simulator("a", "iPhone 15", "17.2"), simulator("b", "iPhone 15", "17.2")},
       std::nullopt},
      // One match needs no OS at all.
      {"iPhone 15 (Simulator)", {simulator("a", "iPhone 15", "17.2"), simulator("b", "iPad Air", "17.2")}, "a"},
      {"iphone-15 \u2013 iOS 18.0", {simulator("a", "iPhone 15", "17.2")}, "a"},  // keys ignore case and punctuation
      {"??? \u2013 iOS 17.2", {simulator("a", "???", "17.2")}, std::nullopt},   // an empty key names nothing
      // Android candidates and devices off this Mac never match a Simulator title.
      {"iPhone 15 \u2013 iOS 18.0", {android("x", "iPhone 15", std::nullopt, true), iPhone("p", "iPhone 15")},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const ClipWindowInfo circled = window(1, c.title, WindowKind::simulator);
    expectEitherOrder(c.candidates, c.connection, [&](const std::vector<CaptureCandidate>& candidates) {
      // The known window list holds only the circled window itself.
      return CaptureWindowMatcher::device(circled, candidates, {circled});
    });
  }
}

TEST(CaptureWindowMatcherSimulator, OnlyAHelperThatUnderstandsCaptureIsAnswered) {
  const ClipWindowInfo circled = window(1, "iPhone 15 \u2013 iOS 17.2", WindowKind::simulator);
  // A lone matching helper that does not understand capture gets no answer.
  EXPECT_EQ(CaptureWindowMatcher::device(circled, {simulator("a", "iPhone 15", "17.2", false)}, {}), std::nullopt);
  // The first candidate on the matched connection decides.
  const std::vector<CaptureCandidate> sameConnection = {simulator("a", "iPad", "17.2", false),
                                                        simulator("a", "iPhone 15", "17.2")};
  // Both candidates share connection "a". The first one is an iPad that does not understand
  // capture, so the answer is none even though the second matches by name.
  EXPECT_EQ(CaptureWindowMatcher::device(circled, sameConnection, {}), std::nullopt);
  const std::vector<CaptureCandidate> understood = {simulator("a", "iPhone 15", "17.2")};
  // The whole candidate comes back, not just its connection.
  EXPECT_EQ(CaptureWindowMatcher::device(circled, understood, {}), understood.front());
}

TEST(CaptureWindowMatcherPlanned, PhoneWindowsGoThroughTheClipPlan) {
  const CaptureCandidate phone = iPhone("p", "Anna's iPhone");
  const CaptureCandidate otherPhone = iPhone("q", "Ben's iPhone");
  CaptureCandidate deafPhone = phone;
  deafPhone.understandsCapture = false;
  const CaptureCandidate emulator = android("e", "sdk_gphone64_arm64", "sdk_gphone64_arm64", true);
  const CaptureCandidate pixel = android("px", "Pixel 7", "Pixel 7");
  const ClipWindowInfo mirroring = window(10, "iPhone Mirroring", WindowKind::mirroring);
  const ClipWindowInfo emulatorWindow = window(11, "Android Emulator - Pixel_7_API_34:5554", WindowKind::androidEmulator);
  const ClipWindowInfo scrcpy = window(12, "Pixel 7", WindowKind::scrcpy);
  const ClipWindowInfo safari = window(13, "Pixel 7", WindowKind::other);
  // The Safari window has the same title as the scrcpy window but kind other. Only the window kind
  // chooses the plan.
  const std::vector<ClipWindowInfo> known = {emulatorWindow, scrcpy, safari};

  struct Case {
    const char* name;
    ClipWindowInfo circled;
    std::vector<CaptureCandidate> candidates;
    std::optional<std::string> connection;
  };
  // Mirroring picks the single iPhone and gives none for two or for one that does not understand
  // capture. An emulator window picks the Android candidate on this Mac. scrcpy picks the Android
  // device off this Mac. A window of kind other is never planned.
  const std::vector<Case> cases = {
      // Not among the known windows: it is planned all the same.
      {"mirroring, one iPhone", mirroring, {emulator, phone}, "p"},
      {"mirroring, two iPhones", mirroring, {phone, otherPhone}, std::nullopt},
      {"mirroring, no capture", mirroring, {deafPhone}, std::nullopt},
      {"emulator window", emulatorWindow, {phone, emulator, pixel}, "e"},
      // The Pixel off this Mac is a phone, so the emulator window stays its own source.
      {"emulator window, phone only", emulatorWindow, {pixel}, std::nullopt},
      {"scrcpy", scrcpy, {phone, emulator, pixel}, "px"},
      {"other window", safari, {pixel}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(connectionOf(CaptureWindowMatcher::device(c.circled, c.candidates, known)), c.connection) << c.name;
  }
}

// Here the runtime string, written like "iOS-17-2", breaks ties against osVersion "17.2". A
// runtime no twin runs, or one both run, gives no answer. With a single name match an empty
// runtime is enough.
TEST(CaptureWindowMatcherSimulatorList, RuntimeAlwaysBreaksTies) {
  const std::vector<CaptureCandidate> twins = {simulator("a", "iPhone 15", "17.2", false),
                                               simulator("b", "iPhone 15", "18.0")};
  // Understanding capture is not asked here.
  expectEitherOrder(twins, "a", [](const std::vector<CaptureCandidate>& candidates) {
    return CaptureWindowMatcher::helperForSimulator("iPhone 15 (Simulator)", "iOS-17-2", candidates);
  });
  expectEitherOrder(twins, std::nullopt, [](const std::vector<CaptureCandidate>& candidates) {
    return CaptureWindowMatcher::helperForSimulator("iPhone 15", "iOS-16-4", candidates);
  });
  expectEitherOrder({simulator("a", "iPhone 15", "17.2"), simulator("b", "iPhone 15", "17.2")}, std::nullopt,
                    [](const std::vector<CaptureCandidate>& candidates) {
                      return CaptureWindowMatcher::helperForSimulator("iPhone 15", "iOS-17-2", candidates);
                    });
  EXPECT_EQ(connectionOf(CaptureWindowMatcher::helperForSimulator("iPhone 15", "", {twins[1]})), "b");
}

TEST(CaptureWindowMatcherAdb, ModelSuffixMatchesUnlessAnotherAttachedDeviceCouldBeIt) {
  const AdbDevice pixelAdb{.serial = "X1", .state = State::device, .model = "Pixel_7"};
  const CaptureCandidate pixel = android("p", "Pixel", "Google Pixel 7");
  const CaptureCandidate galaxy = android("g", "Galaxy", "SM-S921B");
  // The adb model "Pixel_7" matches the model "Google Pixel 7" but not "SM-S921B". The keys ignore
  // case and punctuation, and the candidate's key ends with the adb key.
  EXPECT_EQ(CaptureWindowMatcher::helperForAdb(pixelAdb, {galaxy, pixel}, {pixelAdb}), pixel);

  struct Case {
    State state;
    std::string serial;
    std::optional<std::string> model;
    std::optional<std::string> connection;
  };
  // A second attached device blocks the match only when it is in state device, has a different
  // serial and has a model whose key is also a suffix of the candidate's. "Pixel 7" and "7" block
  // it. Other states, the same serial, "Pixel 7 Pro", and models that are empty, all punctuation
  // or absent do not.
  const std::vector<Case> seconds = {
      {State::device, "X2", "Pixel 7", std::nullopt},
      {State::unauthorized, "X2", "Pixel 7", "p"},
      {State::offline, "X2", "Pixel 7", "p"},
      {State::other, "X2", "Pixel 7", "p"},
      {State::device, "X1", "Pixel 7", "p"},  // the same device listed twice
      {State::device, "X2", "Pixel 7 Pro", "p"},
      {State::device, "X2", "7", std::nullopt},  // "googlepixel7" ends with "7" as well
      {State::device, "X2", "", "p"},
      {State::device, "X2", "__", "p"},
      {State::device, "X2", std::nullopt, "p"},
  };
  for (const Case& c : seconds) {
    const AdbDevice second{.serial = c.serial, .state = c.state, .model = c.model};
    EXPECT_EQ(connectionOf(CaptureWindowMatcher::helperForAdb(pixelAdb, {pixel, galaxy}, {pixelAdb, second})),
              c.connection)
        << c.serial << " " << c.model.value_or("(none)");
  }
}

TEST(CaptureWindowMatcherAdb, NeedsAModelAndExactlyOneAndroidMatch) {
  const CaptureCandidate pixel = android("p", "Pixel", "Google Pixel 7");
  struct Case {
    const char* name;
    std::optional<std::string> model;
    std::vector<CaptureCandidate> candidates;
    std::optional<std::string> connection;
  };
  // The adb device needs a model with a non-empty key, and exactly one Android candidate must
  // match. "suffix only" fails because "pixel7pro" starts with the key "pixel7" but does not end
  // with it.
  const std::vector<Case> cases = {
      {"no model", std::nullopt, {pixel}, std::nullopt},
      {"empty model", "", {pixel}, std::nullopt},
      {"model without letters", "_-_", {pixel}, std::nullopt},
      {"two matches", "Pixel_7", {pixel, android("q", "Pixel", "Pixel 7")}, std::nullopt},
      {"iOS is never a match", "Pixel_7", {iPhone("i", "Pixel 7")}, std::nullopt},
      // Without a model, the helper name and then the name are read.
      {"helper name", "Pixel_7", {CaptureCandidate{.connectionID = "h", .name = "x", .helperName = "My Pixel 7",
                                                   .isAndroid = true}},
       "h"},
      {"name", "Pixel_7", {android("n", "pixel-7", std::nullopt)}, "n"},
      {"suffix only", "Pixel_7", {android("s", "x", "Pixel 7 Pro")}, std::nullopt},
  };
  for (const Case& c : cases) {
    const AdbDevice device{.serial = "X1", .state = State::device, .model = c.model};
    EXPECT_EQ(connectionOf(CaptureWindowMatcher::helperForAdb(device, c.candidates, {device})), c.connection)
        << c.name;
  }
}

}  // namespace
}  // namespace Kestrel::CaptureWindowMatcherTests
