#pragma once
// The shelf of clips that arrived and wait for review: removing rows by id
// while remembering where they stood, putting them back in their old places
// for a short while, and the shelf's texts. It works on the host's own list
// of any element that has an id (a member `id`, or a function `id()`).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "KestrelProtocol/Support/Date.hpp"

namespace Kestrel::ClipShelf {

// How long an undo stays offered, in seconds.
inline constexpr double undoWindow = 6;

template <class Element>
struct Removed {
  Element element;
  std::size_t index = 0;  // its position before the removal

  bool operator==(const Removed&) const = default;
};

template <class Element>
decltype(auto) shelfID(const Element& element) {
  if constexpr (requires { element.id(); }) {
    return element.id();
  } else {
    return (element.id);
  }
}

// Takes out every element whose id is in `ids` (any set with contains());
// the others keep their order. The removed come back in list order.
template <class Element, class IDs>
std::vector<Removed<Element>> remove(const IDs& ids, std::vector<Element>& list) {
  std::vector<Removed<Element>> removed;
  std::size_t kept = 0;
  for (std::size_t index = 0; index < list.size(); ++index) {
    if (ids.contains(shelfID(list[index]))) {
      removed.push_back(Removed<Element>{std::move(list[index]), index});
    } else {
      if (kept != index) list[kept] = std::move(list[index]);
      ++kept;
    }
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.end());
  return removed;
}

// Puts removed elements back where they stood, lowest position first;
// positions past the end mean the end. An element whose id the list holds
// already stays out, so restoring twice changes nothing.
template <class Element>
void restore(const std::vector<Removed<Element>>& removed, std::vector<Element>& list) {
  std::vector<const Removed<Element>*> order;
  order.reserve(removed.size());
  for (const Removed<Element>& each : removed) order.push_back(&each);
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
  for (const Removed<Element>* each : order) {
    const bool present = std::any_of(list.begin(), list.end(), [&](const Element& element) {
      return shelfID(element) == shelfID(each->element);
    });
    if (present) continue;
    const std::size_t at = std::min(each->index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), each->element);
  }
}

// Whether undo is still offered; an offer dated in the future counts as
// within the window.
bool canUndo(Date offered, Date now);

std::string discardedLine(std::int64_t count);
std::string countLine(std::int64_t count);
// "Clip", the one source's label, or the number of devices.
std::string rowTitle(const std::vector<std::string>& sourceLabels);
// The discard button of a row holding `groupSize` clips.
std::string discardLabel(std::int64_t groupSize);

}  // namespace Kestrel::ClipShelf
