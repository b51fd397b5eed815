#pragma once
// Proposing the app project the developer works on from what runs on the
// Mac: an agent conversation's folder, a Metro or Expo server, a flutter
// run, an xcodebuild command line, or a Simulator app traced back to its
// Xcode build. The host gathers the texts and property lists; these
// operations only recognise the signs in them and rank the folders found.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// Where a proposed folder came from, in order of preference (the first is
// the most trusted). The raw values are the case positions, 0 to 4.
enum class ProjectSource : std::uint8_t { agentSession, metro, flutterRun, xcode, simulatorApp };

template <>
struct EnumText<ProjectSource> {
  static constexpr std::string_view typeName = "ProjectSource";
  static constexpr std::array<std::string_view, 5> raw = {"agentSession", "metro", "flutterRun", "xcode",
                                                          "simulatorApp"};
};

namespace ProjectSources {
// 0 to 4; none otherwise.
std::optional<ProjectSource> fromRawValue(std::int64_t raw);
constexpr std::int64_t rawValue(ProjectSource source) { return static_cast<std::int64_t>(source); }
// The short text shown beside a proposed folder ("from Metro").
std::string_view label(ProjectSource source);
}  // namespace ProjectSources

struct ProjectCandidate {
  std::string root;  // absolute folder path
  ProjectSource source = ProjectSource::agentSession;
  std::optional<std::string> detail;  // the host's own, carried through

  // The folder's last component, trailing slashes ignored.
  std::string_view name() const;

  KESTREL_RECORD(ProjectCandidate)
};

namespace ProjectAutoDetect {

// Folders of the home folder that are never proposed, nor anything in them.
inline constexpr std::array<std::string_view, 3> protectedFolderNames = {"Desktop", "Documents", "Downloads"};

// One line of a process listing: the id and the whole command line.
struct Process {
  std::int64_t pid = 0;
  std::string args;

  bool operator==(const Process&) const = default;
};

// One Xcode build in derived data: the products it made and its workspace.
struct DerivedBuild {
  std::vector<std::string> productNames;
  std::string workspace;
};

// Lines of "<id> <command line>", trimmed of spaces and tabs; the id is a
// decimal with an optional sign and is cut off at the first space. Lines
// that do not fit are skipped.
std::vector<Process> parsePSArgs(std::string_view listing);

// A React Native or Expo development server run by node or bun; case
// ignored.
bool isMetro(std::string_view commandLine);
// A flutter run, spelled as flutter spells itself.
bool isFlutterRun(std::string_view commandLine);
// The folder of the workspace (or, without one, the project) an xcodebuild
// command line builds. Words are cut at spaces, so a path with a space is
// cut short.
std::optional<std::string> xcodebuildProject(std::string_view commandLine);
// The folder holding the first .xcodeproj or .xcworkspace on the path (even
// when the path goes on inside it); else the path without trailing slashes.
std::string containingFolder(std::string_view path);
// The workspace folder of a build folder's info.plist in derived data
// (XML or binary); none for anything else.
std::optional<std::string> derivedDataWorkspace(std::string_view infoPlist);
// The folder of the first build that made a product named exactly
// `executable`.
std::optional<std::string> matchSimulatorApp(std::string_view executable, const std::vector<DerivedBuild>& derived);
// Whether `path` is one of the protected folders of `home` or inside one;
// exact and case-sensitive, one trailing "/" of `home` ignored.
bool isInProtectedFolder(std::string_view path, std::string_view home);
// Usable candidates by source, the host's order kept within a source, a
// folder already proposed (or one inside it) dropped.
std::vector<ProjectCandidate> rank(const std::vector<ProjectCandidate>& candidates, std::string_view home);

}  // namespace ProjectAutoDetect
}  // namespace Kestrel
