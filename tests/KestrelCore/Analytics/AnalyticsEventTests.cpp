/*
 * Pins the event table. It checks the count of events, that every wire name is unique and maps
 * back exactly, the one event spelled with a "$", which events carry no properties, and which
 * properties no event carries. It also checks that events are grouped by area in table order, and
 * spot-checks one event's wire name, area, property order and about-text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "KestrelCore/Analytics/AnalyticsEvent.hpp"

namespace Kestrel::AnalyticsEventTests {
namespace {

using E = AnalyticsEvent;
using P = AnalyticsProperty;

// Copies whatever range AnalyticsEvents::properties returns into a vector, so it can be compared
// with a literal vector and checked for emptiness.
std::vector<P> properties(E event) {
  const auto list = AnalyticsEvents::properties(event);
  return {list.begin(), list.end()};
}

TEST(AnalyticsEvent, WireNamesAreUniqueAndMapBackExactly) {
  // ASSERT stops the test here, so adding or removing an event fails on the count before the
  // per-event checks run.
  ASSERT_EQ(AnalyticsEvents::allCases().size(), 96u);
  std::set<std::string_view> wires;
  for (const auto event : AnalyticsEvents::allCases()) {
    // set::insert reports false in .second for a word already present, so a repeated wire name
    // fails and is printed.
    EXPECT_TRUE(wires.insert(rawValue(event)).second) << rawValue(event);
    EXPECT_EQ(AnalyticsEvents::fromWireName(rawValue(event)), event);
  }
  // The exception event's wire name keeps its "$". The lookups below show that fromWireName
  // matches exactly: no trimming, no case folding, and no match for the empty string or for the
  // name without "$".
  EXPECT_EQ(AnalyticsEvents::fromWireName("$exception"), E::exception);
  EXPECT_EQ(AnalyticsEvents::area(E::exception), AnalyticsArea::errors);
  for (const auto* wire : {"exception", " app_launched", "app_launched ", "App_launched", ""}) {
    EXPECT_EQ(AnalyticsEvents::fromWireName(wire), std::nullopt) << wire;
  }
}

TEST(AnalyticsEvent, PropertyListsHoldEachPropertyOnceAndNoContext) {
  std::set<P> carried;
  std::vector<std::string_view> empty;
  for (const auto event : AnalyticsEvents::allCases()) {
    const auto list = properties(event);
    // Events with an empty property list are collected in table order, so the check below pins
    // exactly which three they are and in what order.
    if (list.empty()) empty.push_back(rawValue(event));
    const std::set<P> unique(list.begin(), list.end());
    EXPECT_EQ(unique.size(), list.size()) << rawValue(event);
    for (const auto property : list) {
      // Context properties never appear in an event's own list, even though every event can send
      // them.
      EXPECT_FALSE(AnalyticsProperties::isContextProperty(property)) << rawValue(event);
      carried.insert(property);
    }
  }
  EXPECT_EQ(empty, (std::vector<std::string_view>{"analytics_enabled", "onboarding_phone_skipped",
                                                  "clip_discard_undone"}));
  // Collects properties that no event lists and that are not context properties; exactly four are
  // expected, so a property nothing can send shows up here.
  std::set<std::string_view> never;
  for (const auto property : AnalyticsProperties::allCases()) {
    if (!carried.contains(property) && !AnalyticsProperties::isContextProperty(property)) {
      never.insert(rawValue(property));
    }
  }
  EXPECT_EQ(never, (std::set<std::string_view>{"steps_bucket", "installer", "enabled", "manual"}));
}

// Each event's area must be no lower than the previous event's. Because of that, allCases lists
// all events of one area together, in area order, starting from lifecycle.
TEST(AnalyticsEvent, AreasFollowTheTableOrder) {
  std::map<AnalyticsArea, int> perArea;
  AnalyticsArea last = AnalyticsArea::lifecycle;
  for (const auto event : AnalyticsEvents::allCases()) {
    const auto area = AnalyticsEvents::area(event);
    EXPECT_GE(area, last) << rawValue(event);
    last = area;
    ++perArea[area];
  }
  EXPECT_EQ(perArea.size(), 10u);
  EXPECT_EQ(AnalyticsEvents::area(E::appLaunched), AnalyticsArea::lifecycle);
  EXPECT_EQ(AnalyticsEvents::area(E::menuBarIconHidden), AnalyticsArea::ui);
}

TEST(AnalyticsEvent, SpotChecks) {
  EXPECT_EQ(rawValue(E::ticketTiming), "ticket_timing");
  EXPECT_EQ(AnalyticsEvents::area(E::ticketTiming), AnalyticsArea::tickets);
  // Vectors are compared, so the order of an event's properties is pinned as well as their
  // membership.
  EXPECT_EQ(properties(E::ticketTiming), (std::vector<P>{P::origin, P::mode, P::delivery, P::buildMs, P::prepareMs,
                                                         P::destinationsMs, P::deliverMs, P::totalMs}));
  EXPECT_EQ(AnalyticsEvents::about(E::ticketTiming),
            "how long each step of getting a ticket to the agent took (building it, preparing it, finding "
            "conversations, delivering it), not counting time spent waiting for the person");
  EXPECT_EQ(AnalyticsEvents::about(E::handsFreeChanged),
            "Hands-free \"QUIBO, clip that\" was turned on or off (the new state, and where: onboarding, settings, "
            "the menu bar panel or the shortcut)");
  // Both toggles report through the same property list.
  EXPECT_EQ(properties(E::handsFreeChanged), properties(E::usbRecordingChanged));
  EXPECT_EQ(properties(E::voiceWakeHeard), (std::vector<P>{P::place}));
  EXPECT_EQ(rawValue(E::adbLink), "adb_link");
  EXPECT_EQ(rawValue(E::deviceInWindow), "device_in_window");
}

}  // namespace
}  // namespace Kestrel::AnalyticsEventTests
