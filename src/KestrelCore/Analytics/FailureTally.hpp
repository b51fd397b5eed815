#pragma once
// Keeps repeated connection failures from flooding analytics: one event per
// kind of failure and quiet period, carrying how many failures it stands for.
// Times are in whatever unit the host's clock gives, as long as `quiet` is
// in the same one.

#include <compare>
#include <cstdint>
#include <map>
#include <string>

namespace Kestrel {

struct FailureTally {
  struct Key {
    std::string stage;
    std::string route;
    std::string reason;
    std::string code;

    auto operator<=>(const Key&) const = default;
  };

  struct Outcome {
    bool send = false;
    std::int64_t count = 0;  // failures of the key since its last report, this one included

    bool operator==(const Outcome&) const = default;
  };

  explicit FailureTally(double quiet) : quiet(quiet) {}

  Outcome record(const Key& key, double now);

  std::map<Key, std::int64_t> counts;
  double quiet;

 private:
  std::map<Key, double> lastSent;
};

}  // namespace Kestrel
