#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Model/SourceLocation.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Code addresses the device did not map to source, kept for symbolication.
struct Unresolved {
  std::vector<std::string> addresses;
  std::string imageUUID;
  std::string loadAddress;
  std::string slide;

  KESTREL_RECORD(Unresolved)
};

// One ranked candidate for the circled element. The lowest rank is the
// ticket's primary target.
struct Target {
  // The UI technology the element was found in.
  enum class Kind { swiftui, uikit, storyboard, react, compose, flutter, androidView, textMatch };

  std::int64_t rank = 0;
  double confidence = 0;  // a fraction; 1 is certain
  Kind kind = Kind::textMatch;
  std::optional<std::string> typeName;
  std::optional<std::string> label;
  std::optional<std::string> accessibilityId;
  Rect frame;
  std::vector<std::string> ancestors;
  std::optional<SourceLocation> source;
  std::vector<SourceLocation> callSites;
  std::optional<Unresolved> unresolved;
  std::optional<std::string> storyboardRef;

  KESTREL_RECORD(Target)
};

template <>
struct EnumText<Target::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 8> raw = {"swiftui", "uikit",   "storyboard",   "react",
                                                          "compose", "flutter", "android-view", "text-match"};
};

}  // namespace Kestrel
