/*
 * Tests the reading of `dumpsys activity top` text into a TopActivity: package, full activity
 * class, resumed flag and fragment names. Component strings are checked first. Then come the
 * choice between several activities, what counts as a fragment line inside a fragment section, and
 * how screenInfo and screenFragment name the screen and its route from the fragments. The last
 * test times the tree, layout, activity and logcat-line readers on long inputs built to stall a
 * pattern reader.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KestrelCore/Snapshots/AndroidLayout.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::AndroidTopActivityTests {
namespace {

using AndroidSnapshot::TopActivity;

// The launcher behind the app, the app's activity with a navigation host
// holding the screen's fragment, lifecycle helpers that are never listed,
// and fragment-like lines after the fragment lists end.
constexpr std::string_view listing = R"(TASK 10 id=1 userId=0
  ACTIVITY com.android.launcher3/.uioverrides.QuickstepLauncher 1a2b3c pid=1200
    Local Activity 1a2b3c State:
      mResumed=false mStopped=true mFinished=false
TASK 23 id=456 userId=0
  ACTIVITY com.example.shop/.MainActivity 5c3e1a0 pid=4242
    Local Activity 5c3e1a0 State:
      mResumed=true mStopped=false mFinished=false
    Active Fragments:
      NavHostFragment{6d4e5f} (1b2c3d4e) id=0x7f0a0123
        mFragmentId=#7f0a0123 mContainerId=#7f0a0123 mTag=null
        Child FragmentManager{8a9b in NavHostFragment{6d4e5f}}:
          Active Fragments:
            HomeFragment{a1b2c3} (5e6f7a8b) id=0x7f0a0099
            ReportFragment{9f3} (0c1d) id=0x0
          Added Fragments:
            #0: HomeFragment{a1b2c3} (5e6f7a8b) id=0x7f0a0099
    Added Fragments:
      #0: NavHostFragment{6d4e5f} (1b2c3d4e)
      #1: SupportRequestManagerFragment{77} (0)
    FragmentManager misc state:
      mHost=androidx.fragment.app.FragmentActivity$HostCallbacks@1f
      SettingsFragment{77aa} (9)
)";

// Puts a carriage return before each newline, so the same listing is also read with CRLF line
// ends.
std::string withCRLF(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(AndroidTopActivity, ReadsTheAppsActivityAndScreen) {
  for (const std::string& text : {std::string(listing), withCRLF(listing)}) {
    const std::optional<TopActivity> top = AndroidSnapshot::parseActivityTop(text, std::nullopt);
    ASSERT_TRUE(top);
    // The launcher comes first but is not resumed, so the app's resumed activity is chosen.
    // ReportFragment and SupportRequestManagerFragment are left out. HomeFragment is listed once,
    // although it appears in both the Active and Added sections. SettingsFragment follows the
    // misc-state line, which ends the sections.
    EXPECT_EQ(*top, (TopActivity{"com.example.shop", "com.example.shop.MainActivity", true,
                                 {"NavHostFragment", "HomeFragment"}}));
    EXPECT_EQ(top->screenFragment(), "HomeFragment");
    ScreenInfo expected;
    expected.name = "HomeFragment";
    // The route joins the short activity name and the screen fragment with the › sign.
    expected.route = "MainActivity \u203A HomeFragment";
    expected.viewController = "com.example.shop.MainActivity";
    EXPECT_EQ(top->screenInfo(), expected);
  }
}

TEST(AndroidTopActivity, ReadsComponents) {
  using Pair = std::pair<std::string, std::string>;
  // A class starting with "." is joined to the package. From the cases, a leading slash is dropped
  // and the split comes at the next slash, with the rest, slashes included, kept as the class. An
  // empty side or no slash gives nothing.
  const std::vector<std::pair<std::string, std::optional<Pair>>> cases = {
      {"com.example/.MainActivity", Pair{"com.example", "com.example.MainActivity"}},
      {"com.example/com.example.ui.Main", Pair{"com.example", "com.example.ui.Main"}},
      {"a//b", Pair{"a", "/b"}},
      {"/a/b", Pair{"a", "b"}},
      {"a/b/c", Pair{"a", "b/c"}},
      {"a/", std::nullopt},
      {"/", std::nullopt},
      {"nonsense", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(AndroidSnapshot::parseComponent(text), expected) << text;
}

TEST(AndroidTopActivity, FindsActivityLines) {
  struct Case {
    std::string listing;
    std::optional<std::string> activity;
  };
  // ACTIVITY must be a word of its own after any indentation, followed by whitespace and a valid
  // component. The first valid activity line is not displaced by a later invalid one.
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"TASK 1 id=2\n  mResumed=true\n", std::nullopt},
      {"  ACTIVITY nonsense\n", std::nullopt},
      {"ACTIVITYcom.x/.A\n", std::nullopt},
      {"ACTIVITY \n", std::nullopt},
      {"  ACTIVITY com.example/.MainActivity 5c3e1a0 pid=4242", "com.example.MainActivity"},
      {"\tACTIVITY  com.x/.A 1", "com.x.A"},
      {"ACTIVITY com.x/.A\n  ACTIVITY nonsense\n", "com.x.A"},
  };
  for (const Case& c : cases) {
    const std::optional<TopActivity> top = AndroidSnapshot::parseActivityTop(c.listing, std::nullopt);
    EXPECT_EQ(top ? std::optional<std::string>(top->activity) : std::nullopt, c.activity) << c.listing;
  }
}

TEST(AndroidTopActivity, PrefersTheAppThenTheLastResumed) {
  // Writes two activities in order; one whose name ends in "R" is marked as resumed.
  const auto chosen = [](std::string_view first, std::string_view second, const std::optional<std::string>& package) {
    const std::string text = "ACTIVITY " + std::string(first) + "\n  mResumed=" +
                             (first.ends_with("R") ? "true" : "false") + "\nACTIVITY " + std::string(second) +
                             "\n  mResumed=" + (second.ends_with("R") ? "true" : "false") + "\n";
    return AndroidSnapshot::parseActivityTop(text, package).value().activity;
  };
  // With no package given, the last resumed activity wins; if none is resumed, the last one does.
  // A given package wins even when it is not resumed, and a package that is absent falls back to
  // the resumed rule.
  EXPECT_EQ(chosen("a/.R", "b/.N", std::nullopt), "a.R");
  EXPECT_EQ(chosen("a/.R", "b/.R", std::nullopt), "b.R");
  EXPECT_EQ(chosen("a/.N", "b/.N", std::nullopt), "b.N");
  EXPECT_EQ(chosen("launcher/.R", "com.example/.N", "com.example"), "com.example.N");
  EXPECT_EQ(chosen("launcher/.R", "com.example/.N", "com.other"), "launcher.R");
}

TEST(AndroidTopActivity, ReadsFragmentSections) {
  struct Case {
    std::string block;
    std::vector<std::string> fragments;
  };
  // The cases below show what counts inside a section. A fragment line is an optional "#n:" and
  // spaces, then a name starting with a letter, "$" or "_" and directly followed by a brace of hex
  // digits. A Child FragmentManager line is not a fragment and does not end the section. The
  // misc-state line does end it.
  const std::vector<Case> cases = {
      {"HomeFragment{a1b2c3}\n", {}},  // outside a section
      {"Added Fragments:\n  #0: HomeFragment{a1b2c3} (x)\n  ReportFragment{9f3}\n", {"HomeFragment"}},
      {"Active Fragments:\n  A{1}\nAdded Fragments:\n  #0: A{1}\n  #1: B{2}\n", {"A", "B"}},
      {"Active Fragments:\n  A{1}\n  FragmentManager misc state:\n  B{2}\n", {"A"}},
      {"Active Fragments:\n  Child FragmentManager{5f2 in A{a1b}}:\n    C{3}\n", {"C"}},
      {"Active Fragments:\n  #12:   D{ff}\n  E{XY}\n  F {1}\n  $G_1{0}\n  9H{1}\n", {"D", "$G_1"}},
      {"Active Fragments:\n  #3:\n  J{2}\n", {"J"}},  // a "#" line does not end the section
  };
  for (const Case& c : cases) {
    const std::optional<TopActivity> top =
        AndroidSnapshot::parseActivityTop("ACTIVITY a/.Main\n" + c.block, std::nullopt);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->fragments, c.fragments) << c.block;
  }
}

TEST(AndroidTopActivity, NamesTheScreenAfterItsFragments) {
  // With no fragments, the name is the short activity and there is no route.
  TopActivity top{"com.example", "com.example.MainActivity", true, {}};
  EXPECT_EQ(top.screenInfo().name, "MainActivity");
  EXPECT_EQ(top.screenInfo().route, std::nullopt);
  EXPECT_EQ(top.screenFragment(), std::nullopt);

  // A navigation host alone is the screenFragment, but it is left out of the name and the route.
  top.fragments = {"NavHostFragment"};
  EXPECT_EQ(top.screenInfo().name, "MainActivity");
  EXPECT_EQ(top.screenInfo().route, "MainActivity");
  EXPECT_EQ(top.screenFragment(), "NavHostFragment");

  // The name is the last fragment other than the host, and the route skips the host.
  top.fragments = {"ListFragment", "NavHostFragment", "DetailFragment"};
  EXPECT_EQ(top.screenInfo().name, "DetailFragment");
  EXPECT_EQ(top.screenInfo().route, "MainActivity \u203A ListFragment \u203A DetailFragment");
  // A class with no dot is its own short name.
  EXPECT_EQ(TopActivity({"p", "Plain", false, {}}).shortActivity(), "Plain");
}

// The readers of what the phone prints take one pass over long runs of what
// their patterns read: tags never closed, quotes never closed, attribute
// names never given a value, fragment lines and log lines of one word.
TEST(AndroidTopActivity, LongRunsAreReadInLinearTime) {
  using TestSupport::longRun;
  // Each call must finish within longInputBound.
  const auto within = [](const auto& call) {
    EXPECT_LT(TestSupport::timeTaken(call), TestSupport::longInputBound);
  };
  for (const std::string& dump : {longRun("<node "), longRun("<node \""), longRun("<node a"), longRun("<node a=\"", "", ">"),
                                  longRun("<node a=\"\" ", "", "/>")}) {
    within([&] { AndroidSnapshot::parseTree(dump); });
    within([&] { AndroidLayout::parse(dump); });
  }
  for (const std::string& line : {longRun(" ", "", "x"), longRun("a", "#1: ", "{"), longRun("a "),
                                  longRun("a ", "01-02 03:04:05.678 1 2 I ")}) {
    // The line is put inside an Active Fragments section, so the fragment scanner reads it.
    within([&] { AndroidSnapshot::parseActivityTop("ACTIVITY a/.Main\nActive Fragments:\n" + line, std::nullopt); });
    within([&] { AndroidSnapshot::parseLogcatLine(line); });
  }
}

}  // namespace
}  // namespace Kestrel::AndroidTopActivityTests
