/*
 * Tests PodsLinkerFlags, which plans putting $(inherited) first in Other Linker Flags for the
 * Debug configurations of iOS app targets, and undoes that from a saved record. plan gives nothing
 * when no change is needed. Otherwise it gives one change to project.pbxproj, a summary line per
 * edited target configuration, and a record of each setting's old and new text. undo restores only
 * the settings whose current text still matches what was written.
 */
#include "KestrelCore/Installers/Xcode/PodsLinkerFlags.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "TestSupport/JSONTesting.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::PodsLinkerFlagsTests {
namespace {

using TestSupport::XcodeTargetSpec;
using TestSupport::xcodeProjectText;

// Every read reports the file as missing.
const XcodeBuildNature::ReadFile noFiles = [](const std::string&) { return std::optional<std::string>(); };
const std::string fixSuffix =
    " › Other Linker Flags: adds $(inherited) first. Without it the app drops every CocoaPods flag, QUIBO's helper "
    "included.";

// Plans against a project at ios/Runner.xcodeproj, tagged as a Flutter install.
std::optional<InstallPlan> fix(const std::string& text) {
  return PodsLinkerFlags::plan("ios/Runner.xcodeproj", text, noFiles, InstallerKind::flutter);
}

// The project text with `before` replaced by `after` (each once).
std::string replaced(std::string text, const std::string& before, const std::string& after) {
  const std::size_t at = text.find(before);
  // Fails the test when before is absent.
  EXPECT_NE(at, std::string::npos) << before;
  return text.replace(at, before.size(), after);
}

// Each case writes one value into both Debug and Release. The expected text replaces only the
// first occurrence, which is Debug, so Release must stay unchanged.
TEST(PodsLinkerFlags, PutsInheritedFirstInDebugConfigurationsOnly) {
  const struct {
    std::string name;
    std::string value;    // as written in the Debug configuration
    std::string written;  // none expected when empty
  } cases[] = {
      {"one bare flag", "-ObjC", "\"$(inherited) -ObjC\""},
      {"quoted words lose their own quotes", "\"-ObjC -lc++\"", "\"$(inherited) -ObjC -lc++\""},
      {"a word with a space stays one argument", R"("-force_load \"$(SRCROOT)/My Lib/libx.a\"")",
       R"("$(inherited) -force_load \"$(SRCROOT)/My Lib/libx.a\"")"},
      {"an array keeps its elements as written", "(\n\t\t\t\t\t\"-ObjC\", /* c */\n\t\t\t\t\t-lz\n\t\t\t\t)",
       "(\n\t\t\t\t\t\"$(inherited)\",\n\t\t\t\t\t\"-ObjC\",\n\t\t\t\t\t-lz,\n\t\t\t\t)"},
      {"${inherited} anywhere", "\"-ObjC ${inherited}\"", ""},
      {"$(inherited) in an array", "(-ObjC, \"$(inherited)\")", ""},
      {"an empty value", "\"\"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = xcodeProjectText(
        {{"Runner", "com.apple.product-type.application",
          {{"Debug", "OTHER_LDFLAGS = " + c.value + ";"}, {"Release", "OTHER_LDFLAGS = " + c.value + ";"}}}});
    const std::optional<InstallPlan> plan = fix(text);
    // Values already holding inherited in either spelling, or empty, need no change and give no
    // plan.
    if (c.written.empty()) {
      EXPECT_EQ(plan, std::nullopt);
      continue;
    }
    ASSERT_TRUE(plan);
    const std::string after = replaced(text, "OTHER_LDFLAGS = " + c.value + ";", "OTHER_LDFLAGS = " + c.written + ";");
    ASSERT_EQ(plan->changes.size(), 1u);
    EXPECT_EQ(plan->changes[0], (FileChange{"ios/Runner.xcodeproj/project.pbxproj", text, after}));
    EXPECT_EQ(plan->summary, std::vector<std::string>{"Runner › Debug" + fixSuffix});
    EXPECT_EQ(plan->kind, InstallerKind::flutter);
    EXPECT_EQ(plan->workingDirectory, ".");
    EXPECT_EQ(plan->outcomeTags(), std::vector<std::string>{"ldflags_inherited"});
    ASSERT_TRUE(plan->record);
    EXPECT_EQ(plan->record->settings, (std::vector<InstallRecord::SettingEdit>{
                                          {"Runner", "Debug", "OTHER_LDFLAGS", c.value, c.written}}));
    // The words the build system reads: $(inherited), then the old ones.
    const PBXProjectFile reread(after);
    std::vector<std::string> expected{"$(inherited)"};
    const PBXProjectFile original(text);
    const PBXNode* before = original.buildSetting("OTHER_LDFLAGS", original.targets()[0], "Debug");
    const std::vector<std::string> oldWords =
        before->kind == PBXNode::Kind::string ? PBXProjectFile::settingWords(before->text) : before->strings();
    expected.insert(expected.end(), oldWords.begin(), oldWords.end());
    const PBXNode* now = reread.buildSetting("OTHER_LDFLAGS", reread.targets()[0], "Debug");
    if (now->kind == PBXNode::Kind::array) {
      EXPECT_EQ(now->strings(), expected);
    } else {
      EXPECT_EQ(PBXProjectFile::settingWords(now->text), expected);
    }
  }
}

TEST(PodsLinkerFlags, LeavesOtherTargetsAndMissingSettingsAlone) {
  const std::string text = xcodeProjectText({
      {"Mac", "com.apple.product-type.application", {{"Debug", "SDKROOT = macosx; OTHER_LDFLAGS = -ObjC;"}}},
      {"Kit", "com.apple.product-type.framework", {{"Debug", "OTHER_LDFLAGS = -ObjC;"}}},
      {"Runner", "com.apple.product-type.application", {{"Debug", "SDKROOT = iphoneos;"}}},
  });
  // Mac is excluded by its SDK, Kit by being a framework, and Runner has no linker flags to fix.
  EXPECT_EQ(fix(text), std::nullopt);
  // Unparseable text gives no plan.
  EXPECT_EQ(fix("not a project"), std::nullopt);
}

TEST(PodsLinkerFlags, UndoPutsBackOnlyWhatTheFileStillHoldsAsWritten) {
  const std::string text = xcodeProjectText({
      {"Runner", "com.apple.product-type.application", {{"Debug", "OTHER_LDFLAGS = -ObjC;"}}},
      {"Extra", "com.apple.product-type.application", {{"Debug", "OTHER_LDFLAGS = -lz;"}}},
  });
  const std::optional<InstallPlan> plan = fix(text);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->summary, (std::vector<std::string>{"Runner › Debug" + fixSuffix, "Extra › Debug" + fixSuffix}));
  const std::string fixed = *plan->changes[0].after;
  // Round-trips the record through JSON, so undo works from what would be stored.
  const auto record = TestSupport::decode<InstallRecord>(TestSupport::compact(*plan->record));

  const std::optional<InstallPlan> undone =
      PodsLinkerFlags::undo("ios/Runner.xcodeproj", fixed, record, InstallerKind::flutter);
  ASSERT_TRUE(undone);
  EXPECT_EQ(undone->changes[0].after, text);  // a bare word comes back bare
  EXPECT_EQ(undone->action, InstallPlan::Action::uninstall);
  EXPECT_FALSE(undone->record);
  EXPECT_EQ(undone->summary, (std::vector<std::string>{"Runner › Debug › Other Linker Flags: back to how it was.",
                                                       "Extra › Debug › Other Linker Flags: back to how it was."}));

  // The developer changed one since: that one stays.
  const std::string edited = replaced(fixed, "\"$(inherited) -lz\"", "\"$(inherited) -lz -lc\"");
  const std::optional<InstallPlan> partly =
      PodsLinkerFlags::undo("ios/Runner.xcodeproj", edited, record, InstallerKind::flutter);
  ASSERT_TRUE(partly);
  EXPECT_EQ(partly->changes[0].after, replaced(edited, "\"$(inherited) -ObjC\"", "-ObjC"));
  EXPECT_EQ(partly->summary.size(), 1u);

  const std::string both = replaced(edited, "\"$(inherited) -ObjC\"", "-ObjC");
  // With Runner restored and Extra edited, nothing matches. Without a record there is nothing to
  // undo either.
  EXPECT_EQ(PodsLinkerFlags::undo("ios/Runner.xcodeproj", both, record, InstallerKind::flutter), std::nullopt);
  EXPECT_EQ(PodsLinkerFlags::undo("ios/Runner.xcodeproj", fixed, std::nullopt, InstallerKind::flutter), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::PodsLinkerFlagsTests
