#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "KestrelProtocol/Support/Hasher.hpp"

namespace kestrel {

// One Mac display.
struct ClipDisplayInfo {
  std::uint32_t id = 0;  // the display number
  std::string name;

  bool operator==(const ClipDisplayInfo&) const = default;
  std::size_t hashValue() const {
    Hasher hasher;
    hasher.combine(id);
    hasher.combine(std::hash<std::string>{}(name));
    return hasher.finish();
  }
};

}  // namespace kestrel

template <>
struct std::hash<kestrel::ClipDisplayInfo> {
  std::size_t operator()(const kestrel::ClipDisplayInfo& display) const { return display.hashValue(); }
};
