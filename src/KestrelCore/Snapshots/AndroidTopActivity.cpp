// The top activity: which activity was on screen, the fragments shown in it,
// and the screen's name and route derived from them.

#include <algorithm>

#include "KestrelCore/Snapshots/AdbText.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshot.hpp"
#include "KestrelCore/Snapshots/AndroidSnapshotPatterns.hpp"
#include "KestrelProtocol/Support/UTF8PatternSearch.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// Only these four members are coded; shortActivity, screenFragment and screenInfo derive their
// values from them each time they are called.
KESTREL_DEFINE_RECORD(AndroidSnapshot::TopActivity, KESTREL_FIELD(package), KESTREL_FIELD(activity),
                      KESTREL_FIELD(resumed), KESTREL_FIELD(fragments))

namespace AndroidSnapshot {
namespace {

// A host fragment stays in the fragment list, but it is passed over when picking the shown screen
// and when building the route.
bool isHostFragment(std::string_view name) { return name.ends_with("HostFragment"); }

std::optional<std::string> fragmentName(std::string_view line) {
  // The line is given untrimmed, so the pattern sees its indentation; only a match at the start of
  // the line counts, and a match whose first group did not take part also gives none.
  UTF8PatternSearch search(snapshotMatcher(SnapshotPattern::fragment), line);
  if (!search.atStart()) return std::nullopt;
  const std::optional<std::string_view> name = search.group(1);
  return name ? std::optional<std::string>(*name) : std::nullopt;
}

// Reads one activity's block: whether it is resumed, and its fragments.
void readActivityBlock(TopActivity& activity, const std::vector<std::string_view>& block) {
  // Fragments are collected only between an "Added Fragments:" or "Active Fragments:" heading and
  // the next heading, so entries outside those lists are never taken.
  bool inFragmentList = false;
  for (std::string_view line : block) {
    const std::string_view trimmed = AdbText::trimmedBlanks(line);
    // Any line of the block can set this, and nothing sets it back to false.
    if (trimmed.find("mResumed=true") != std::string_view::npos) activity.resumed = true;
    if (trimmed.starts_with("Added Fragments:") || trimmed.starts_with("Active Fragments:")) {
      inFragmentList = true;
      continue;
    }
    // Another heading ends the list; "Child FragmentManager{...}:" holds a
    // brace and does not.
    if (trimmed.ends_with(':') && !trimmed.starts_with('#') && trimmed.find('{') == std::string_view::npos) {
      // Lines that start with '#' also end with ':' at times, and they stay inside the list.
      inFragmentList = false;
      continue;
    }
    if (!inFragmentList) continue;
    std::optional<std::string> name = fragmentName(line);
    if (!name) continue;
    // A fragment listed under both headings is added once, at its first position, so the order is
    // that of first appearance.
    const bool ignored = std::find(std::begin(ignoredFragments), std::end(ignoredFragments), *name) !=
                         std::end(ignoredFragments);
    const bool listed = std::find(activity.fragments.begin(), activity.fragments.end(), *name) !=
                        activity.fragments.end();
    if (!ignored && !listed) activity.fragments.push_back(std::move(*name));
  }
}

}  // namespace

std::string TopActivity::shortActivity() const { return std::string(AdbText::afterLastDot(activity)); }

// The last non-host fragment, else the last host fragment when all are hosts, else none:
// [NavHostFragment, Home, NavHostFragment] gives Home.
std::optional<std::string> TopActivity::screenFragment() const {
  const auto shown = std::find_if(fragments.rbegin(), fragments.rend(),
                                  [](const std::string& name) { return !isHostFragment(name); });
  if (shown != fragments.rend()) return *shown;
  if (!fragments.empty()) return fragments.back();
  return std::nullopt;
}

// If shortActivity() is Main and the fragments are [NavHostFragment, Home, Detail], the name is
// Detail and the route is "Main › Home › Detail"; with only host fragments the name is Main, with
// no host fallback, and the route is just Main.
ScreenInfo TopActivity::screenInfo() const {
  ScreenInfo info;
  const auto shown = std::find_if(fragments.rbegin(), fragments.rend(),
                                  [](const std::string& name) { return !isHostFragment(name); });
  info.name = shown != fragments.rend() ? *shown : shortActivity();
  if (!fragments.empty()) {
    std::string route = shortActivity();
    for (const std::string& fragment : fragments) {
      if (!isHostFragment(fragment)) route += " \u203A " + fragment;
    }
    info.route = std::move(route);
  }
  info.viewController = activity;
  return info;
}

// The class part after the first '/' may be relative to the package: "com.app/.Main" gives
// ("com.app", "com.app.Main"), while "com.app/com.other.Main" keeps its class as written.
std::optional<std::pair<std::string, std::string>> parseComponent(std::string_view component) {
  const auto pieces = AdbText::splitOnce(component, '/');
  if (!pieces) return std::nullopt;
  std::string package(pieces->first);
  const std::string_view rest = pieces->second;
  std::string activity = rest.starts_with('.') ? package + std::string(rest) : std::string(rest);
  return std::make_pair(std::move(package), std::move(activity));
}

// Lines before the first "ACTIVITY " line belong to no activity and are dropped. A marker line
// whose first token has no '/' counts as an ordinary line of the current block.
std::optional<TopActivity> parseActivityTop(std::string_view listing, const std::optional<std::string>& package) {
  constexpr std::string_view marker = "ACTIVITY ";
  const std::vector<std::string_view> lines = AdbText::lines(listing);
  std::vector<TopActivity> activities;
  std::vector<std::string_view> block;
  // This has to run before the next activity is pushed, because it hands the block to
  // activities.back().
  const auto finishBlock = [&] {
    if (!activities.empty()) readActivityBlock(activities.back(), block);
    block.clear();
  };
  for (std::string_view line : lines) {
    const std::string_view trimmed = AdbText::trimmedBlanks(line);
    if (trimmed.starts_with(marker)) {
      std::string_view rest = trimmed.substr(marker.size());
      const std::size_t first = rest.find_first_not_of(' ');
      rest = first == std::string_view::npos ? std::string_view() : rest.substr(first);
      if (auto component = parseComponent(rest.substr(0, rest.find(' ')))) {
        finishBlock();
        TopActivity activity;
        activity.package = std::move(component->first);
        activity.activity = std::move(component->second);
        activities.push_back(std::move(activity));
        continue;
      }
    }
    block.push_back(line);
  }
  // The block after the last marker belongs to the last activity.
  finishBlock();
  if (activities.empty()) return std::nullopt;

  // The package narrows the choice only when some activity has it; otherwise every activity is a
  // candidate, so an unknown package still gives a result.
  const bool packageListed = package && std::any_of(activities.begin(), activities.end(), [&](const TopActivity& a) {
                               return a.package == *package;
                             });
  const auto isCandidate = [&](const TopActivity& a) { return !packageListed || a.package == *package; };
  const TopActivity* chosen = nullptr;
  const TopActivity* lastCandidate = nullptr;
  for (const TopActivity& activity : activities) {
    if (!isCandidate(activity)) continue;
    lastCandidate = &activity;
    if (activity.resumed) chosen = &activity;
  }
  // lastCandidate is never null here, because activities is not empty and, when narrowed, at least
  // one activity has the package. The last resumed candidate wins; without one, the last
  // candidate.
  return chosen != nullptr ? *chosen : *lastCandidate;
}

}  // namespace AndroidSnapshot
}  // namespace Kestrel
