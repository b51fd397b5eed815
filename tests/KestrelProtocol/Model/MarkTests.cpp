/*
 * Tests the JSON form and helpers of marks, source locations and targets. A mark computes its
 * bounds from its points when none are given, but keeps bounds it is given. A source location
 * shows as its last path component and line. A target forgives any bad or missing `kind` by
 * falling back to text match, while every other key stays strict.
 */
#include "KestrelProtocol/Model/Mark.hpp"

#include "KestrelProtocol/Model/SourceLocation.hpp"
#include "KestrelProtocol/Model/Target.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::MarkTests {
namespace {

using namespace TestSupport;

TEST(Mark, BoundsDefaultToThePointsBoundingBox) {
  const Mark empty = decode<Mark>("{}");
  EXPECT_TRUE(empty.points.empty());
  // With no points the computed bounds are the zero rectangle, and they are still written.
  EXPECT_EQ(empty.bounds, Rect{});
  EXPECT_EQ(compact(empty), R"({"points":[],"bounds":{"x":0,"y":0,"width":0,"height":0}})");

  const Mark decoded = decode<Mark>(R"({"points":[{"x":10,"y":20},{"x":30,"y":5}]})");
  // The bounding box of (10,20) and (30,5) runs from x 10 to 30 and y 5 to 20, giving x 10, y 5,
  // width 20, height 15.
  EXPECT_EQ(decoded.bounds, (Rect{10, 5, 20, 15}));
  EXPECT_EQ(Mark::make({{10, 20}, {30, 5}}).bounds, decoded.bounds);

  // Given bounds are kept as they are, even when they do not contain the points.
  const Mark given = decode<Mark>(R"({"points":[{"x":10,"y":20}],"bounds":{"x":0,"y":0,"width":1,"height":1}})");
  EXPECT_EQ(given.bounds, (Rect{0, 0, 1, 1}));
  EXPECT_EQ(Mark::make({{10, 20}}, Rect{0, 0, 1, 1}).bounds, given.bounds);
  // Null is read as missing for both keys.
  EXPECT_EQ(decode<Mark>(R"({"points":null,"bounds":null})"), empty);

  expectRoundTrip(Mark::make({{1, 2}, {3, 4}}, std::nullopt, 2, "too dark", -1500));
  EXPECT_EQ(decodeError<Mark>(R"({"points":[{"x":1}]})").path(), "points[0]");
  // `frameIndex` must be an integer; 1.5 fails at that key.
  EXPECT_EQ(decodeError<Mark>(R"({"frameIndex":1.5})").path(), "frameIndex");
}

TEST(SourceLocation, DisplayIsTheLastPathComponentAndLine) {
  const struct {
    const char* file;
    std::int64_t line;
    const char* expected;
  } cases[] = {
      {"app/src/main/res/layout/home.xml", 12, "home.xml:12"},
      {"res/layout/", 3, "layout:3"},
      {"", 7, ":7"},
      {"/", 1, "/:1"},
      {"Cart.swift", -4, "Cart.swift:-4"},
      {"/Users/me/App///", 9, "App:9"},
  };
  // Trailing slashes are ignored when picking the last component (`/Users/me/App///` gives `App`),
  // a lone `/` stays `/`, an empty file leaves only `:line`, and negative lines are shown as they
  // are.
  for (const auto& c : cases) EXPECT_EQ((SourceLocation{c.file, c.line, std::nullopt}).display(), c.expected);
}

TEST(SourceLocation, ColumnIsOptionalButZeroIsKept) {
  EXPECT_EQ(encodedKeys(decode<SourceLocation>(R"({"file":"a","line":1})")),
            (std::set<std::string>{"file", "line"}));
  const SourceLocation zero = decode<SourceLocation>(R"({"file":"a","line":1,"column":0})");
  // A column of 0 is present, not absent, so it is kept and written.
  EXPECT_EQ(zero.column, 0);
  EXPECT_EQ(compact(zero), R"({"file":"a","line":1,"column":0})");
  EXPECT_EQ(decodeError<SourceLocation>(R"({"file":"a"})").kind(), DecodingError::Kind::keyNotFound);
}

TEST(Target, KindFallsBackToTextMatch) {
  const std::string base = R"({"rank":1,"confidence":0.8,"frame":{"x":0,"y":0,"width":10,"height":10})";
  // An unknown text, a number, null and a missing key all decode to `textMatch`, which is then
  // written as `text-match`.
  for (const char* kind : {R"(,"kind":"UIKit")", R"(,"kind":"text_match")", R"(,"kind":3)", R"(,"kind":null)", ""}) {
    const Target target = decode<Target>(base + kind + "}");
    EXPECT_EQ(target.kind, Target::Kind::textMatch) << kind;
    EXPECT_NE(compact(target).find(R"("kind":"text-match")"), std::string::npos);
  }
  EXPECT_EQ(decode<Target>(base + R"(,"kind":"android-view"})").kind, Target::Kind::androidView);
  const Target bare = decode<Target>(base + "}");
  EXPECT_TRUE(bare.ancestors.empty());
  EXPECT_TRUE(bare.callSites.empty());
  // `ancestors` and `callSites` are written even when empty; the unset optional strings are not.
  EXPECT_EQ(encodedKeys(bare),
            (std::set<std::string>{"rank", "confidence", "kind", "frame", "ancestors", "callSites"}));
  EXPECT_EQ(decodeError<Target>(R"({"rank":1,"confidence":0.8})").kind(), DecodingError::Kind::keyNotFound);
  // Only "kind" is forgiving: a bad call site fails the target.
  EXPECT_EQ(decodeError<Target>(base + R"(,"callSites":[{"file":"a","line":1},{"file":2,"line":1}]})").path(),
            "callSites[1].file");
}

TEST(Target, KindRawValuesAndRecordsRoundTrip) {
  for (Target::Kind kind : allCases<Target::Kind>()) {
    // `rawValue` and `fromRawValue` are inverse for every case.
    EXPECT_EQ(fromRawValue<Target::Kind>(rawValue(kind)), kind);
  }
  EXPECT_EQ(rawValue(Target::Kind::textMatch), "text-match");
  EXPECT_EQ(fromRawValue<Target::Kind>("SwiftUI"), std::nullopt);

  Target target{3,
                0.42,
                Target::Kind::compose,
                "Button",
                "Pay",
                "pay_button",
                Rect{1, 2, 3, 4},
                {"Column", "Screen"},
                SourceLocation{"Pay.kt", 12, 5},
                {SourceLocation{"A.kt", 1, std::nullopt}, SourceLocation{"B.kt", 2, std::nullopt}},
                Unresolved{{"0x1", "0x2"}, "UUID", "0x1000", "0x0"},
                "Main.storyboard"};
  expectRoundTrip(target);
  Target swapped = target;
  // Call sites are compared in order, so swapping two makes the targets differ.
  std::swap(swapped.callSites[0], swapped.callSites[1]);
  EXPECT_NE(swapped, target);
  // `Unresolved` needs a key beyond these three, and its absence fails the record with
  // `keyNotFound`.
  EXPECT_EQ(decodeError<Unresolved>(R"({"addresses":[],"imageUUID":"u","loadAddress":"l"})").kind(),
            DecodingError::Kind::keyNotFound);
}

}  // namespace
}  // namespace Kestrel::MarkTests
