#pragma once
// CocoaPods hands its linker flags, the helper's among them, to an app
// target through $(inherited); a target whose debug configurations set
// OTHER_LDFLAGS without it drops them all. This puts $(inherited) first
// there, recording each value so that the fix can be undone exactly.

#include <optional>
#include <string>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelCore/Install/PBXProjectCache.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"

namespace Kestrel::PodsLinkerFlags {

inline constexpr std::string_view settingKey = "OTHER_LDFLAGS";

// The fix for the debug configurations of the iOS app targets of the
// project at `projectPath` (the .xcodeproj folder, root-relative); none
// when nothing needs it or the text is no project file. Never throws.
std::optional<InstallPlan> plan(const std::string& projectPath, const std::string& pbxproj,
                                const XcodeBuildNature::ReadFile& readFile, InstallerKind kind);
// Puts back each value the record says the fix wrote, where the file still
// holds exactly that value; none when nothing is put back. Never throws.
std::optional<InstallPlan> undo(const std::string& projectPath, const std::string& pbxproj,
                                const std::optional<InstallRecord>& record, InstallerKind kind);

// The same, parsing through the call's cache, the check of the edited text
// included.
std::optional<InstallPlan> plan(const std::string& projectPath, const std::string& pbxproj,
                                const XcodeBuildNature::ReadFile& readFile, InstallerKind kind,
                                PBXProjectCache& projects);
std::optional<InstallPlan> undo(const std::string& projectPath, const std::string& pbxproj,
                                const std::optional<InstallRecord>& record, InstallerKind kind,
                                PBXProjectCache& projects);

}  // namespace Kestrel::PodsLinkerFlags
