#pragma once

#include <cstddef>
#include <string>

#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One timed note of what a helper or the Mac was doing. It has no JSON form
// of its own: a report carries breadcrumbs as "category: message" lines.
struct Breadcrumb {
  Date time;
  std::string category;  // a short lower-case identifier such as "log"
  std::string message;   // already scrubbed

  // Field by field; texts by canonical equivalence.
  bool operator==(const Breadcrumb& other) const;
  std::size_t hashValue() const;
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::Breadcrumb> {
  std::size_t operator()(const Kestrel::Breadcrumb& value) const { return value.hashValue(); }
};
