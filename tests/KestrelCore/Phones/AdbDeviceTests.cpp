/*
 * Tests AdbDevice, which reads adb's device and reverse listings and decides which Android devices
 * to offer. parse turns a listing into devices, each with a serial, a State and an optional model.
 * route and displayName derive how a device is reached and what to call it. reverseListHasLink
 * checks that a port is forwarded on both ends. isSameDevice and withoutHelper compare models
 * against helper device names, so that a device already claimed by a helper can be dropped.
 */
#include "KestrelCore/Phones/AdbDevice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::AdbDeviceTests {
namespace {

using State = AdbDevice::State;
using Devices = std::vector<AdbDevice>;

// A device in the ready State with the given serial and model.
AdbDevice ready(std::string serial, std::optional<std::string> model) {
  return AdbDevice{std::move(serial), State::device, std::move(model)};
}

TEST(AdbDeviceParse, ReadsListingsAsAdbPrintsThem) {
  struct Case {
    const char* what;
    std::string listing;
    Devices expected;
  };
  // The header, daemon notices and a line with a serial alone yield no device. Otherwise the first
  // field is always the serial and the second the state. Only the exact lower-case words device,
  // unauthorized and offline are recognised; anything else, including "no permissions" and DEVICE,
  // becomes other. The model comes from the first "model:" field at or after the third field, and
  // may be empty.
  const std::vector<Case> cases = {
      {"header and blank line only", "List of devices attached\n\n", {}},
      {"daemon start-up lines",
       "* daemon not running; starting now at tcp:5037\n* daemon started successfully\nList of devices attached\n"
       "R58M123ABC             device usb:1-1 product:beyond1 model:SM_G973F device:beyond1 transport_id:1\n\n",
       {ready("R58M123ABC", "SM_G973F")}},
      {"unauthorized without a model", "List of devices attached\n0123456789ABCDEF\tunauthorized usb:1-2 transport_id:3\n",
       {AdbDevice{"0123456789ABCDEF", State::unauthorized, std::nullopt}}},
      {"missing permissions",
       "List of devices attached\n"
       "0123456789ABCDEF       no permissions (missing udev rules? user is in the plugdev group); see "
       "[http://developer.android.com/tools/device.html] usb:1-1 transport_id:2\n",
       {AdbDevice{"0123456789ABCDEF", State::other, std::nullopt}}},
      {"wireless debugging over mDNS",
       "adb-R58M123ABC-XyZ12a._adb-tls-connect._tcp device product:beyond1 model:SM_G973F device:beyond1 "
       "transport_id:4\n",
       {ready("adb-R58M123ABC-XyZ12a._adb-tls-connect._tcp", "SM_G973F")}},
      {"emulator and address serials, offline, tabs and indentation",
       "  emulator-5554\tdevice product:sdk_gphone64_arm64 model:sdk_gphone64_arm64 device:emu64a transport_id:5\t\n"
       "192.168.1.20:5555 offline transport_id:6\n",
       {ready("emulator-5554", "sdk_gphone64_arm64"), AdbDevice{"192.168.1.20:5555", State::offline, std::nullopt}}},
      {"empty model, first model field wins", "serial1 device model: model:Other\n", {ready("serial1", "")}},
      {"model only from the third field on", "model:X device\nserial2 model:Y\n",
       {AdbDevice{"model:X", State::device, std::nullopt}, AdbDevice{"serial2", State::other, std::nullopt}}},
      {"serial alone and a state word in another case", "lonely\nserial3 DEVICE\n",
       {AdbDevice{"serial3", State::other, std::nullopt}}},
      // Only spaces and tabs are trimmed: a carriage return stays in the field.
      {"carriage return kept", "serial4 device\r\n", {AdbDevice{"serial4", State::other, std::nullopt}}},
  };
  for (const Case& c : cases) EXPECT_EQ(AdbDevice::parse(c.listing), c.expected) << c.what;
}

TEST(AdbDevice, RouteAndDisplayName) {
  struct Case {
    AdbDevice device;
    DeviceRoute route;
    std::string displayName;
  };
  // host:port serials and adb-tls-connect names are reached over Wi-Fi, emulator- serials count as
  // simulators even with a port, and the rest count as USB. The display name is the model with
  // underscores and runs of blanks turned into single spaces and trimmed. With no model, the
  // serial gets the same treatment, but an empty model gives an empty name.
  const std::vector<Case> cases = {
      {ready("R58M123ABC", "SM_G973F"), DeviceRoute::usb, "SM G973F"},
      {ready("192.168.1.20:5555", " Pixel__7 \t Pro_"), DeviceRoute::wifi, "Pixel 7 Pro"},
      {ready("adb-1._adb-tls-connect._tcp", std::nullopt), DeviceRoute::wifi, "adb-1. adb-tls-connect. tcp"},
      {ready("emulator-5554", "sdk_gphone64"), DeviceRoute::simulator, "sdk gphone64"},
      {ready("emulator-5554:5555", std::nullopt), DeviceRoute::simulator, "emulator-5554:5555"},
      {AdbDevice{"0123_ABC", State::unauthorized, std::nullopt}, DeviceRoute::usb, "0123 ABC"},
      {ready("serial", ""), DeviceRoute::usb, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.device.route(), c.route) << c.device.serial;
    EXPECT_EQ(c.device.displayName(), c.displayName) << c.device.serial;
  }
}

TEST(AdbDevice, ReverseListNeedsTheSamePortAtBothEnds) {
  struct Case {
    std::string listing;
    bool linked;
  };
  // A line links only if it holds tcp:47822 twice after at least one other field. A different port
  // at either end, or a longer number such as 478220, does not count, and blank lines are passed
  // over.
  const std::vector<Case> cases = {
      {"R58M123ABC tcp:47822 tcp:47822\n", true},
      {"emulator-5554 tcp:9000 tcp:9000\n\nR58M123ABC\ttcp:47822   tcp:47822  \n", true},
      {"host-19 R58M123ABC tcp:47822 tcp:47822\n", true},
      {"tcp:47822 tcp:47822\n", false},
      {"R58M123ABC tcp:8081 tcp:47822\n", false},
      {"R58M123ABC tcp:47822 tcp:8081\n", false},
      {"R58M123ABC tcp:478220 tcp:478220\n", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(AdbDevice::reverseListHasLink(c.listing, 47822), c.linked) << c.listing;
}

TEST(AdbDevice, HelperMatchingByModelKey) {
  // Matching ignores case and treats underscore and hyphen alike. Extra words before the model
  // still match; extra words after it do not.
  EXPECT_TRUE(ready("a", "Pixel_7").isSameDevice("Pixel 7"));
  EXPECT_TRUE(ready("a", "Pixel_7").isSameDevice("Google Pixel 7"));
  EXPECT_TRUE(ready("a", "SM_G973F").isSameDevice("sm-g973f"));
  EXPECT_FALSE(ready("a", "Pixel_7").isSameDevice("Pixel 7 Pro"));
  // A model that is empty or made only of underscores never matches.
  EXPECT_FALSE(ready("a", "").isSameDevice("Pixel 7"));
  EXPECT_FALSE(ready("a", "__").isSameDevice("Pixel 7"));
  EXPECT_FALSE(ready("a", std::nullopt).isSameDevice("Pixel 7"));
}

TEST(AdbDevice, WithoutHelperDropsOnlyUnambiguousClaims) {
  const AdbDevice pixelA = ready("A", "Pixel_7");
  const AdbDevice pixelB = ready("B", "Pixel_7");
  const AdbDevice pixelOffline{"B", State::offline, "Pixel_7"};
  const AdbDevice samsung = ready("S", "SM_G973F");
  const AdbDevice emptyModel = ready("E", "");
  const AdbDevice noModel = ready("N", std::nullopt);
  const AdbDevice shortSeven = ready("7", "7");
  struct Case {
    const char* what;
    Devices devices;
    std::vector<std::string> helpers;
    Devices expected;
  };
  // A helper name claims the ready devices whose model matches it. The claim is dropped only when
  // it picks out a single serial; otherwise the next helper name is tried. The offline Pixel is
  // not claimed, so the ready one is dropped beside it. The same serial listed twice counts once,
  // so both copies go.
  const std::vector<Case> cases = {
      {"no helpers", {pixelA, samsung}, {}, {pixelA, samsung}},
      {"one claimed", {pixelA, samsung}, {"Google Pixel 7"}, {samsung}},
      {"two ready of one model stay", {pixelA, pixelB}, {"Pixel 7"}, {pixelA, pixelB}},
      {"the other one offline", {pixelA, pixelOffline}, {"Pixel 7"}, {pixelOffline}},
      {"an ambiguous helper model, then a clear one", {pixelA, pixelB, samsung}, {"Pixel 7", "SM-G973F"},
       {pixelA, pixelB}},
      // "7" and "Pixel_7" are both claimed by "Pixel 7"; only "Galaxy 7"
      // settles the first.
      {"an ambiguous claim tries the next helper model", {shortSeven, pixelB}, {"Pixel 7", "Galaxy 7"}, {pixelB}},
      {"empty and missing models stay", {emptyModel, noModel}, {"Pixel 7", ""}, {emptyModel, noModel}},
      {"the same serial twice is not ambiguous", {pixelA, pixelA}, {"Pixel 7"}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(AdbDevice::withoutHelper(c.devices, c.helpers), c.expected) << c.what;
}

}  // namespace
}  // namespace Kestrel::AdbDeviceTests
