// The listing of "dumpsys activity top" read for the activity on show: the
// chosen one has a package and an activity, its fragments are listed once
// each and never the ignored ones, its screen always has a name, and a
// route exactly when fragments were shown.

#include <algorithm>
#include <set>

#include "FuzzTarget.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"

KESTREL_FUZZ_TARGET(AndroidTopActivity) {
  using namespace Kestrel;
  for (const std::optional<std::string>& package : {std::optional<std::string>(), std::optional<std::string>("com.example")}) {
    const std::optional<AndroidSnapshot::TopActivity> top = AndroidSnapshot::parseActivityTop(data, package);
    if (!top) continue;
    if (top->package.empty() || top->activity.empty()) Fuzz::fail("an activity without a package or name");
    const std::set<std::string> distinct(top->fragments.begin(), top->fragments.end());
    if (distinct.size() != top->fragments.size()) Fuzz::fail("a fragment is listed twice");
    for (std::string_view ignored : AndroidSnapshot::ignoredFragments) {
      if (distinct.count(std::string(ignored)) != 0) Fuzz::fail("an ignored fragment is listed");
    }
    const ScreenInfo screen = top->screenInfo();
    if (!screen.name) Fuzz::fail("a screen without a name");
    if (screen.route.has_value() == top->fragments.empty()) Fuzz::fail("a route without fragments, or none with them");
  }
}
