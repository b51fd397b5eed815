#pragma once
// How the chosen project's app identity was settled, and the sentence that
// says so. The host stores it as JSON beside the chosen project.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelCore/Agents/ProjectAutoDetect.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Only `found` carries `source` and `detail`; the makers keep them at their
// defaults for the other cases, and equality compares all three.
struct ProjectHow {
  enum class Kind { found, chosen, earlier };

  Kind kind = Kind::earlier;
  ProjectSource source = ProjectSource::agentSession;
  std::optional<std::string> detail;  // such as the agent whose chat was read

  static ProjectHow found(ProjectSource source, std::optional<std::string> detail = std::nullopt) {
    return {Kind::found, source, std::move(detail)};
  }
  static ProjectHow chosen() { return {Kind::chosen, ProjectSource::agentSession, std::nullopt}; }
  static ProjectHow earlier() { return {Kind::earlier, ProjectSource::agentSession, std::nullopt}; }

  std::string sentence() const;

  // {"kind": "found", "source": 0 to 4, "detail"?} or {"kind": "chosen"} or
  // {"kind": "earlier"}. A source number out of range reads as an agent
  // session and an unknown kind as `earlier`: a newer build's value still
  // reads. A missing "kind", or a found one without a whole "source", fails.
  KESTREL_RECORD(ProjectHow)
};

template <>
struct EnumText<ProjectHow::Kind> {
  static constexpr std::string_view typeName = "ProjectHow.Kind";
  static constexpr std::array<std::string_view, 3> raw = {"found", "chosen", "earlier"};
  static constexpr ProjectHow::Kind fallback = ProjectHow::Kind::earlier;
};

}  // namespace Kestrel
