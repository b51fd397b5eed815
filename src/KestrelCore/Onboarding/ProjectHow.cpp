/*
 * Stores how the project was settled as JSON through two private record shapes: one with only the
 * kind, read first to pick a branch, and one for found values that also carries the source as a
 * number and the optional detail. Encoding picks the shape by kind, and decoding reads the kind
 * before touching any other key.
 */
#include "KestrelCore/Onboarding/ProjectHow.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {
namespace {

// The case alone, read first: only a found value reads further keys.
struct ProjectHowCase {
  ProjectHow::Kind kind = ProjectHow::Kind::earlier;

  KESTREL_CODED(ProjectHowCase)
};

// A found value as it is written: its source as the case number.
struct ProjectHowFound {
  ProjectHow::Kind kind = ProjectHow::Kind::found;
  std::int64_t source = 0;
  std::optional<std::string> detail;

  KESTREL_CODED(ProjectHowFound)
};

}  // namespace

KESTREL_DEFINE_RECORD_CODING(ProjectHowCase, KESTREL_FIELD(kind))
KESTREL_DEFINE_RECORD_CODING(ProjectHowFound, KESTREL_FIELD(kind), KESTREL_FIELD(source), KESTREL_FIELD(detail))
KESTREL_DEFINE_RECORD_EQUALITY(ProjectHow, KESTREL_FIELD(kind), KESTREL_FIELD(source), KESTREL_FIELD(detail))

void ProjectHow::encodeJSON(JSONWriter& writer) const {
  if (kind == Kind::found) {
    // The source is written as its raw number, not as a name.
    ProjectHowFound{kind, ProjectSources::rawValue(source), detail}.encodeJSON(writer);
  } else {
    ProjectHowCase{kind}.encodeJSON(writer);
  }
}

ProjectHow ProjectHow::decodeJSON(const JSONNode& node) {
  const Kind kind = ProjectHowCase::decodeJSON(node).kind;
  // Chosen and earlier are rebuilt through their makers, so any source or detail keys in the JSON
  // are ignored.
  if (kind == Kind::chosen) return chosen();
  if (kind == Kind::earlier) return earlier();
  ProjectHowFound found = ProjectHowFound::decodeJSON(node);
  // A source number with no matching case falls back to an agent session instead of failing.
  return ProjectHow::found(ProjectSources::fromRawValue(found.source).value_or(ProjectSource::agentSession),
                           std::move(found.detail));
}

std::string ProjectHow::sentence() const {
  switch (kind) {
    case Kind::chosen: return "Chosen by you";
    case Kind::earlier: return "Chosen earlier";
    case Kind::found: break;
  }
  // Only a found value reaches this switch.
  switch (source) {
    // Without a detail, the generic word "agent" fills in.
    case ProjectSource::agentSession: return "From your open " + detail.value_or("agent") + " chat";
    case ProjectSource::metro: return "From the Metro server that's running";
    case ProjectSource::flutterRun: return "From the flutter run that's going";
    case ProjectSource::xcode: return "From Xcode's latest build";
    case ProjectSource::simulatorApp: return "From the app open in the Simulator";
  }
  // Reached only for a source outside the enum's cases.
  return "";
}

}  // namespace Kestrel
