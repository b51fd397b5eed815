/*
 * Describes one Mac display by its number and name, hashed from the same two fields that equality
 * compares.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "KestrelProtocol/Support/Hasher.hpp"

namespace Kestrel {

// One Mac display.
struct ClipDisplayInfo {
  std::uint32_t id = 0;  // the display number
  std::string name;

  bool operator==(const ClipDisplayInfo&) const = default;
  // Combining the id with the name's hash matches operator==, so equal displays hash equally in
  // unordered containers.
  std::size_t hashValue() const {
    Hasher hasher;
    hasher.combine(id);
    hasher.combine(std::hash<std::string>{}(name));
    return hasher.finish();
  }
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::ClipDisplayInfo> {
  std::size_t operator()(const Kestrel::ClipDisplayInfo& display) const { return display.hashValue(); }
};
