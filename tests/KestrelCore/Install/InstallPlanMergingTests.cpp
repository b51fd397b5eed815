/*
 * Checks InstallPlan::merging, which folds a second plan into the first. A change whose path the
 * first plan already has is replaced in place by the second plan's change, and changes to new
 * paths are appended; summaries and notes are joined, and a command already present is not added
 * again. The first plan's kind, action and working directory are kept, and the second plan's
 * blocked message is not carried over. The install record comes from whichever plan has one; when
 * both do, the first plan's kind and version are kept and each of the record's lists is joined.
 */
#include "KestrelCore/Install/InstallPlan.hpp"

#include <gtest/gtest.h>

namespace Kestrel::InstallPlanMergingTests {
namespace {

TEST(InstallPlanMerging, ReplacesSamePathChangesAndJoinsTheRest) {
  InstallPlan a;
  a.kind = InstallerKind::flutter;
  a.action = InstallPlan::Action::update;
  a.workingDirectory = "app";
  a.changes = {{"pubspec.yaml", "a", "b"}, {"lib/main.dart", "m", "n"}};
  a.summary = {"s1"};
  a.notes = {"n1"};
  a.commands = {{"flutter", "pub", "get"}};
  InstallPlan b;
  b.kind = InstallerKind::xcode;
  b.workingDirectory = ".";
  b.changes = {{"ios/Info.plist", "p", "q"}, {"pubspec.yaml", "a", "c"}};
  b.summary = {"s2"};
  b.notes = {"n2"};
  b.commands = {{"flutter", "pub", "get"}, {"pod", "install"}};
  b.blockedMessage = "no";
  b.record = InstallRecord{InstallerKind::xcode, 3, {}, {"k"}, {{"ios/Info.plist", {"K"}, {}, false}}, {"m2"}};

  InstallPlan merged = a.merging(b);
  // pubspec.yaml keeps its first position but takes b's after text, "c"; ios/Info.plist is new and
  // goes last.
  EXPECT_EQ(merged.changes, (std::vector<FileChange>{{"pubspec.yaml", "a", "c"},
                                                     {"lib/main.dart", "m", "n"},
                                                     {"ios/Info.plist", "p", "q"}}));
  EXPECT_EQ(merged.summary, (std::vector<std::string>{"s1", "s2"}));
  EXPECT_EQ(merged.notes, (std::vector<std::string>{"n1", "n2"}));
  // The shared flutter pub get appears once, in the first plan's position, followed by b's pod
  // install.
  EXPECT_EQ(merged.commands, (std::vector<InstallPlan::Command>{{"flutter", "pub", "get"}, {"pod", "install"}}));
  EXPECT_EQ(merged.kind, InstallerKind::flutter);
  EXPECT_EQ(merged.action, InstallPlan::Action::update);
  EXPECT_EQ(merged.workingDirectory, "app");
  EXPECT_EQ(merged.blockedMessage, std::nullopt);
  EXPECT_EQ(merged.record, b.record);  // only B has one

  a.record = InstallRecord{InstallerKind::flutter, 1, {{"T", "Debug", "K", std::nullopt, "w"}}, {}, {}, {"m1"}};
  merged = a.merging(b);
  ASSERT_TRUE(merged.record);
  EXPECT_EQ(merged.record->kind, InstallerKind::flutter);
  EXPECT_EQ(merged.record->version, 1);
  // One setting comes from a; the created key and the plist come from b, which shows the lists are
  // joined with a's entries first.
  EXPECT_EQ(merged.record->settings.size(), 1u);
  EXPECT_EQ(merged.record->createdKeys, std::vector<std::string>{"k"});
  EXPECT_EQ(merged.record->plists.size(), 1u);
  EXPECT_EQ(merged.record->markers, (std::vector<std::string>{"m1", "m2"}));
  // Merging with an empty plan leaves a's record as it was.
  EXPECT_EQ(a.merging(InstallPlan{}).record, a.record);
}

}  // namespace
}  // namespace Kestrel::InstallPlanMergingTests
