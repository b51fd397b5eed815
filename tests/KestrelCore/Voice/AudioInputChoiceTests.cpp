/*
 * Checks that AudioInputChoice::resolve picks an input from an optional preferred ID, the
 * available inputs and an optional system default, comparing each row of a case table with an
 * expected Resolved value.
 */
#include "KestrelCore/Voice/AudioInputChoice.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace Kestrel::AudioInputChoiceTests {
namespace {

using AudioInputChoice::Resolved;

TEST(AudioInputChoice, ResolvesThePreferredTheDefaultOrTheFirst) {
  const AudioInput builtIn{"BuiltIn", "MacBook Microphone"};
  const AudioInput usb{"USB-1", "Podcast Mic"};
  const std::vector<AudioInput> inputs = {usb, builtIn};
  struct Case {
    std::optional<std::string> preferred;
    std::vector<AudioInput> inputs;
    std::optional<std::string> systemDefault;
    Resolved expected;
  };
  // An exact match of the preferred ID wins, and case matters, so "usb-1" misses "USB-1". The ID
  // is echoed in the last field only when it differs from the system default. A miss sets the flag
  // and falls back to the default if it is listed, else to the first input, or to nothing for an
  // empty list.
  const std::vector<Case> cases = {
      {"BuiltIn", inputs, "BuiltIn", {builtIn, false, std::nullopt}},
      {"USB-1", inputs, "BuiltIn", {usb, false, "USB-1"}},
      {"USB-1", inputs, std::nullopt, {usb, false, "USB-1"}},
      {"usb-1", inputs, "BuiltIn", {builtIn, true, std::nullopt}},
      {"Gone", inputs, "BuiltIn", {builtIn, true, std::nullopt}},
      {std::nullopt, inputs, "BuiltIn", {builtIn, false, std::nullopt}},
      {std::nullopt, inputs, "Elsewhere", {usb, false, std::nullopt}},
      {"Gone", {}, "BuiltIn", {std::nullopt, true, std::nullopt}},
      {std::nullopt, {}, std::nullopt, {std::nullopt, false, std::nullopt}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AudioInputChoice::resolve(c.preferred, c.inputs, c.systemDefault), c.expected)
        << c.preferred.value_or("none");
  }
}

}  // namespace
}  // namespace Kestrel::AudioInputChoiceTests
