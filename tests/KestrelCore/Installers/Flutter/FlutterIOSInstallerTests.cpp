/*
 * Tests the iOS installer, which edits a Flutter runner's Info.plist so the app may use the local
 * network and advertise the _kestrel._tcp Bonjour service, and adds microphone and speech
 * recognition usage descriptions when voice is on. Each test builds an installer with a helper
 * that changes only the voice flag on the standard Xcode options. Then it checks plan, status and
 * uninstall against one another. Plan returns an Edit holding the file change, a record of the
 * keys and array values it added, and either a summary or notes. Status reads the edited text.
 * Uninstall follows the record, or without one offers every candidate key.
 */
#include "KestrelCore/Installers/Flutter/FlutterIOSInstaller.hpp"

#include <gtest/gtest.h>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::FlutterIOSInstallerTests {
namespace {

// The smallest plist the installer accepts, holding only CFBundleName; the removal test expects
// uninstall to give back exactly this text.
const std::string emptyPlist =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n"
    "\t<string>Runner</string>\n</dict>\n</plist>\n";
// Ends every summary line; the sentence before it has no full stop, so the leading ". " closes it.
const std::string closing =
    ". The iOS part of QUIBO needs nothing else: the plugin is linked in by CocoaPods, in Debug builds only.";

// Starts from the standard options so the tests differ only in whether the voice usage keys are
// wanted.
FlutterIOSInstaller installer(bool voice) {
  XcodeInstallOptions options = XcodeInstallOptions::standard();
  options.includeVoice = voice;
  return FlutterIOSInstaller(options);
}

TEST(FlutterIOSInstaller, SummaryNamesWhatWasAdded) {
  const FlutterIOSInstaller quiet = installer(false);
  // The summary names the runner's plist as it stands, whatever path the plan shows.
  const FlutterIOSInstaller::Edit edit = quiet.plan("app/ios/Runner/Info.plist", emptyPlist);
  EXPECT_EQ(edit.summary, std::vector<std::string>{"ios/Runner/Info.plist: adds the Local Network usage description "
                                                   "and _kestrel._tcp to Bonjour services (NSBonjourServices)" +
                                                   closing});
  // Asserted, not expected, so the dereferences below never touch an empty optional.
  ASSERT_TRUE(edit.change && edit.record);
  EXPECT_EQ(edit.change->path, "app/ios/Runner/Info.plist");
  EXPECT_EQ(edit.change->before, emptyPlist);
  EXPECT_EQ(edit.record->path, "app/ios/Runner/Info.plist");
  // With voice off only the two network keys are added, in this order; the Bonjour value is kept
  // apart so removal can take out just that array entry.
  EXPECT_EQ(edit.record->addedKeys,
            (std::vector<std::string>{"NSLocalNetworkUsageDescription", "NSBonjourServices"}));
  EXPECT_EQ(edit.record->addedArrayValues.at("NSBonjourServices"), std::vector<std::string>{"_kestrel._tcp"});
  // False because the plist text was given; the installer edited an existing file.
  EXPECT_FALSE(edit.record->createdFile);
  EXPECT_TRUE(edit.notes.empty());

  const FlutterIOSInstaller::Edit voiced = installer(true).plan("ios/Runner/Info.plist", emptyPlist);
  EXPECT_EQ(voiced.summary.front(),
            "ios/Runner/Info.plist: adds the Local Network, Microphone and Speech Recognition usage descriptions and "
            "_kestrel._tcp to Bonjour services (NSBonjourServices)" + closing);

  // Everything there: an empty edit, and installed.
  EXPECT_EQ(installer(true).plan("ios/Runner/Info.plist", voiced.change->after), FlutterIOSInstaller::Edit{});
  EXPECT_EQ(installer(true).status(voiced.change->after), InstallStatus::installed());
  // Text planned with voice off lacks the two voice keys, so a voice-on installer calls it not
  // installed, not partly installed.
  EXPECT_EQ(installer(true).status(edit.change->after), InstallStatus::notInstalled());
}

TEST(FlutterIOSInstaller, AMissingOrBrokenPlistGivesTheByHandNote) {
  const std::string byHand =
      "Add NSLocalNetworkUsageDescription and NSBonjourServices (_kestrel._tcp) to ios/Runner/Info.plist by hand: a "
      "real iPhone needs them to find your Mac. The Simulator does not.";
  const FlutterIOSInstaller ios = installer(true);
  FlutterIOSInstaller::Edit missing;
  missing.notes = {"ios/Runner/Info.plist wasn't found (run flutter create --platforms ios . in the project first). " +
                   byHand};
  // A nullopt text stands for a missing file: the whole Edit is one note, with no change and no
  // record.
  EXPECT_EQ(ios.plan("ios/Runner/Info.plist", std::nullopt), missing);
  EXPECT_EQ(ios.status(std::nullopt), InstallStatus::notInstalled());
  // With neither text nor record there is nothing to undo, so no edit at all.
  EXPECT_EQ(ios.uninstall("ios/Runner/Info.plist", std::nullopt, std::nullopt), std::nullopt);

  // An unclosed dict fails to parse; the parser's message sits between the path prefix and the
  // by-hand text, so only the two ends are checked.
  const FlutterIOSInstaller::Edit broken = ios.plan("ios/Runner/Info.plist", std::string("<plist><dict>"));
  ASSERT_EQ(broken.notes.size(), 1u);
  EXPECT_TRUE(broken.notes[0].starts_with("ios/Runner/Info.plist: ")) << broken.notes[0];
  EXPECT_TRUE(broken.notes[0].ends_with(". " + byHand)) << broken.notes[0];
  EXPECT_FALSE(broken.change || broken.record);
  EXPECT_EQ(ios.status(std::string("<plist><dict>")), InstallStatus::notInstalled());
}

TEST(FlutterIOSInstaller, RemovalFollowsTheRecordOrTakesEveryCandidate) {
  const FlutterIOSInstaller voiced = installer(true);
  const FlutterIOSInstaller::Edit edit = voiced.plan("ios/Runner/Info.plist", emptyPlist);
  // The record goes through compact JSON and back, so uninstall sees it as it would be stored.
  const auto record = TestSupport::decode<InstallRecord::PlistEdit>(TestSupport::compact(*edit.record));
  // With the record, voice now off: every key it added goes.
  const auto removed = installer(false).uninstall("ios/Runner/Info.plist", edit.change->after, record);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->after, emptyPlist);
  // Without a record all three usage keys are offered, whatever voice says.
  const auto unrecorded = installer(false).uninstall("x/Info.plist", edit.change->after, std::nullopt);
  ASSERT_TRUE(unrecorded);
  EXPECT_EQ(unrecorded->path, "x/Info.plist");
  EXPECT_EQ(unrecorded->after->find("Usage"), std::string::npos) << *unrecorded->after;
  EXPECT_EQ(unrecorded->after->find("_kestrel._tcp"), std::string::npos) << *unrecorded->after;
  // Text holding none of the recorded entries yields nullopt rather than an edit that changes
  // nothing.
  EXPECT_EQ(voiced.uninstall("ios/Runner/Info.plist", emptyPlist, record), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::FlutterIOSInstallerTests
