#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// Whether the helper is in a project. Only `partial` carries `missing` and
// only `blocked` carries `reason`; the makers keep the others empty.
struct InstallStatus {
  enum class State { partial, blocked, notInstalled, installed };

  State state = State::notInstalled;
  std::vector<std::string> missing;  // what a partial install lacks
  std::string reason;                // why an install cannot be planned

  static InstallStatus partial(std::vector<std::string> missing) { return {State::partial, std::move(missing), {}}; }
  static InstallStatus blocked(std::string reason) { return {State::blocked, {}, std::move(reason)}; }
  static InstallStatus notInstalled() { return {State::notInstalled, {}, {}}; }
  static InstallStatus installed() { return {State::installed, {}, {}}; }

  bool operator==(const InstallStatus& other) const;
  std::size_t hashValue() const;
};

template <>
struct EnumText<InstallStatus::State> {
  static constexpr std::string_view typeName = "InstallStatus";
  static constexpr std::array<std::string_view, 4> raw = {"partial", "blocked", "notInstalled", "installed"};
};

}  // namespace Kestrel
