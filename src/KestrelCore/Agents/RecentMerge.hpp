#pragma once
// Refreshing a shown list of recent items from a freshly loaded listing
// without losing what changed while it loaded: items created meanwhile lead,
// fresh items replace their shown twins (keeping details only the shown twin
// has), shown items missing from the listing stay only when they ask to, and
// the rest is ordered newest first and cut to a limit. The host's item types
// opt in by offering what RecentMergeable names.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Kestrel {

template <class Item>
concept RecentMergeable = requires(const Item& item, const Item& twin) {
  { item.mergeKey() } -> std::convertible_to<std::string>;  // twins share it
  { item.sortDate() < item.sortDate() } -> std::convertible_to<bool>;
  { item.keepsWhenUnlisted() } -> std::convertible_to<bool>;  // survives missing from a listing
  { item.isPartial() } -> std::convertible_to<bool>;          // lacks details a complete item has
  { item.merged(twin) } -> std::same_as<Item>;                // this item completed from its twin
};

namespace RecentMerge {

// `knownBefore` holds the keys shown when the load started. The inputs are
// left as they are.
template <RecentMergeable Item>
std::vector<Item> merge(const std::vector<Item>& current, const std::vector<Item>& loaded,
                        const std::set<std::string>& knownBefore, std::size_t limit) {
  std::vector<Item> result;
  std::unordered_set<std::string> newKeys;
  std::unordered_map<std::string, const Item*> twins;
  for (const Item& item : current) {
    std::string key = item.mergeKey();
    if (!knownBefore.contains(key)) {
      newKeys.insert(key);
      result.push_back(item);
    }
    twins.try_emplace(std::move(key), &item);
  }

  std::vector<Item> dated;
  std::unordered_set<std::string> freshKeys;
  for (const Item& item : loaded) {
    std::string key = item.mergeKey();
    if (newKeys.contains(key)) continue;
    const auto twin = twins.find(key);
    if (twin != twins.end() && item.isPartial() && !twin->second->isPartial()) {
      dated.push_back(item.merged(*twin->second));
    } else {
      dated.push_back(item);
    }
    freshKeys.insert(std::move(key));
  }
  for (const Item& item : current) {
    const std::string key = item.mergeKey();
    if (knownBefore.contains(key) && item.keepsWhenUnlisted() && !freshKeys.contains(key)) dated.push_back(item);
  }
  std::stable_sort(dated.begin(), dated.end(),
                   [](const Item& a, const Item& b) { return b.sortDate() < a.sortDate(); });

  for (Item& item : dated) {
    if (result.size() >= limit) break;
    result.push_back(std::move(item));
  }
  if (result.size() > limit) result.erase(result.begin() + static_cast<std::ptrdiff_t>(limit), result.end());
  return result;
}

}  // namespace RecentMerge
}  // namespace Kestrel
