/*
 * Checks the JSON form of InstallRecord and the small install types around it: FileChange,
 * InstallerError, InstallPlan and InstallStatus. Records round-trip through the TestSupport
 * helpers and write every key, including empty lists. Decoding fails when a non-optional key is
 * missing or null or when a kind is not spelled exactly, and the error reports the JSON path of
 * the bad value. The InstallPlan tests cover what counts as a no-op, shell quoting of displayed
 * commands, outcome tags taken from the text of notes and summaries, and field-by-field equality
 * with a matching hash.
 */
#include "KestrelCore/Install/InstallRecord.hpp"

#include "KestrelCore/Install/FileChange.hpp"
#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/InstallStatus.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::InstallRecordTests {
namespace {

using namespace TestSupport;

// The sample fills each list: one setting without an original value and one with an original
// value, a created key, a plist edit that adds a key and an array value to an existing file, and
// two markers.
InstallRecord sampleRecord() {
  InstallRecord record{.kind = InstallerKind::reactNative};
  record.settings.push_back({.target = "App", .configuration = "Debug", .key = "OTHER_LDFLAGS", .written = "-ObjC"});
  record.settings.push_back(
      {.target = "App", .configuration = "Debug", .key = "EXCLUDED", .original = "a b", .written = "a b c"});
  record.createdKeys = {"NSBonjourServices"};
  record.plists.push_back({.path = "ios/App/Info.plist",
                           .addedKeys = {"NSLocalNetworkUsageDescription"},
                           .addedArrayValues = {{"NSBonjourServices", {"_kestrel._tcp"}}},
                           .createdFile = false});
  record.markers = {"created:react-native.config.js", "app.json:createdPlugins"};
  return record;
}

TEST(InstallRecord, WritesEveryKeyAndReadsBackEqual) {
  const InstallRecord record = sampleRecord();
  // expectRoundTrip encodes the record, decodes the result and expects it back unchanged.
  expectRoundTrip(record);
  // The pretty form sorts keys, shows version as 1 although the sample never sets it, and leaves
  // out original for the setting that has none.
  EXPECT_EQ(pretty(record), R"({
  "createdKeys" : [
    "NSBonjourServices"
  ],
  "kind" : "reactNative",
  "markers" : [
    "created:react-native.config.js",
    "app.json:createdPlugins"
  ],
  "plists" : [
    {
      "addedArrayValues" : {
        "NSBonjourServices" : [
          "_kestrel._tcp"
        ]
      },
      "addedKeys" : [
        "NSLocalNetworkUsageDescription"
      ],
      "createdFile" : false,
      "path" : "ios/App/Info.plist"
    }
  ],
  "settings" : [
    {
      "configuration" : "Debug",
      "key" : "OTHER_LDFLAGS",
      "target" : "App",
      "written" : "-ObjC"
    },
    {
      "configuration" : "Debug",
      "key" : "EXCLUDED",
      "original" : "a b",
      "target" : "App",
      "written" : "a b c"
    }
  ],
  "version" : 1
})");
  // The compact form keeps field order rather than sorting, and writes empty lists instead of
  // leaving them out.
  EXPECT_EQ(compact(InstallRecord{.kind = InstallerKind::flutter}),
            R"({"kind":"flutter","version":1,"settings":[],"createdKeys":[],"plists":[],"markers":[]})");
}

TEST(InstallRecord, EveryNonOptionalKeyIsRequiredAndKindsAreExact) {
  const std::string whole = R"({"kind":"xcode","version":1,"settings":[],"createdKeys":[],"plists":[],"markers":[]})";
  EXPECT_EQ(decode<InstallRecord>(whole), InstallRecord{.kind = InstallerKind::xcode});
  // Unknown keys are ignored.
  EXPECT_EQ(decode<InstallRecord>(R"({"extra":true,)" + whole.substr(1)), InstallRecord{.kind = InstallerKind::xcode});

  // Each required key is first removed and then set to null; both forms must fail to decode.
  for (const char* key : {"kind", "version", "settings", "createdKeys", "plists", "markers"}) {
    nlohmann::json json = nlohmann::json::parse(whole);
    json.erase(key);
    EXPECT_THROW(decode<InstallRecord>(json.dump()), DecodingError) << key;
    json[key] = nullptr;
    EXPECT_THROW(decode<InstallRecord>(json.dump()), DecodingError) << key;
  }
  // A kind with the wrong capitalisation fails, and the error path names the key "kind".
  EXPECT_EQ(decodeError<InstallRecord>(R"({"kind":"ReactNative","version":1,"settings":[],"createdKeys":[],)"
                                       R"("plists":[],"markers":[]})")
                .path(),
            "kind");
  // createdFile has no default, so a plist edit without it fails.
  EXPECT_THROW(decode<InstallRecord::PlistEdit>(R"({"path":"a","addedKeys":[],"addedArrayValues":{}})"), DecodingError);
  // A number inside an added array value fails with a path that gives both the key and the index.
  EXPECT_EQ(decodeError<InstallRecord::PlistEdit>(
                R"({"path":"a","addedKeys":[],"addedArrayValues":{"k":["x",1]},"createdFile":true})")
                .path(),
            "addedArrayValues.k[1]");
  // written is required, while original may be null or absent, and both decode to no original.
  EXPECT_THROW(decode<InstallRecord::SettingEdit>(R"({"target":"a","configuration":"b","key":"c"})"), DecodingError);
  EXPECT_EQ(decode<InstallRecord::SettingEdit>(
                R"({"target":"a","configuration":"b","key":"c","written":"d","original":null})"),
            (InstallRecord::SettingEdit{.target = "a", .configuration = "b", .key = "c", .written = "d"}));

  // Raw values match exactly, so "ReactNative" and "Install" give nullopt.
  EXPECT_EQ(fromRawValue<InstallerKind>("reactNative"), InstallerKind::reactNative);
  EXPECT_EQ(fromRawValue<InstallerKind>("ReactNative"), std::nullopt);
  EXPECT_EQ(fromRawValue<InstallPlan::Action>("Install"), std::nullopt);
}

TEST(FileChange, OptionalTextsAreLeftOutWhenAbsent) {
  // Absent before and after are left out of the JSON, null decodes as absent, and path is
  // required.
  EXPECT_EQ(compact(FileChange{.path = "a"}), R"({"path":"a"})");
  EXPECT_EQ(decode<FileChange>(R"({"path":"a","before":null,"after":"x"})"), (FileChange{.path = "a", .after = "x"}));
  EXPECT_THROW(decode<FileChange>(R"({"before":"x"})"), DecodingError);
  expectRoundTrip(FileChange{.path = "a/b", .before = "x\n", .after = "y\n"});

  // Only after set makes a create and only before set makes a delete, even when the text is empty;
  // with both set, the change is neither.
  EXPECT_TRUE((FileChange{.path = "a", .after = ""}.isCreate()));
  EXPECT_TRUE((FileChange{.path = "a", .before = ""}.isDelete()));
  const FileChange modify{.path = "a", .before = "", .after = ""};
  EXPECT_FALSE(modify.isCreate() || modify.isDelete());
}

TEST(InstallerError, DescribesEachCase) {
  const struct {
    InstallerError error;
    const char* description;
  } cases[] = {
      {InstallerError::unreadable("ios/App.xcodeproj/project.pbxproj"),
       "Couldn't read ios/App.xcodeproj/project.pbxproj."},
      {InstallerError::parse("overlapping edits at byte 12"),
       "Couldn't understand the project file (overlapping edits at byte 12)."},
      {InstallerError::unknownTarget("Widget"), "There's no target named Widget."},
      {InstallerError::unsupported("Expo Go can't load native code"), "Expo Go can't load native code"},
      {InstallerError::changedOnDisk("app/build.gradle"),
       "app/build.gradle changed since the plan was made. Review the changes again."},
      {InstallerError::noAppTarget(), "No iOS app target found in this project."},
  };
  // Each factory's fixed sentence is returned by description() and by what() alike.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.description);
    EXPECT_STREQ(c.error.what(), c.description);
  }
}

TEST(InstallPlan, NoOpCountsOnlyChangesAndCommands) {
  // A record, retries, summary, notes and a blocked message all leave the plan a no-op; a
  // pre-command or a change does not.
  InstallPlan plan{.kind = InstallerKind::android, .summary = {"Adds it."}, .notes = {"Note."}};
  plan.record = InstallRecord{.kind = InstallerKind::android};
  plan.retries[{"npm", "install"}] = {"npm", "install", "--legacy-peer-deps"};
  plan.blockedMessage = "QUIBO changed nothing. ";
  EXPECT_TRUE(plan.isNoOp());
  plan.preCommands.push_back({"pod", "install"});
  EXPECT_FALSE(plan.isNoOp());
  plan.preCommands.clear();
  plan.changes.push_back({.path = "a", .after = "x"});
  EXPECT_FALSE(plan.isNoOp());
}

TEST(InstallPlan, DisplaysCommandsShellQuotedPreCommandsFirst) {
  EXPECT_TRUE(InstallPlan{}.displayCommands().empty());
  InstallPlan plan;
  // Pre-commands are shown first; arguments made only of plain characters stay bare, while spaces,
  // quotes, non-ASCII text and empty arguments get single quotes, with an embedded quote written
  // as '\''.
  plan.commands = {{"pod", "install", "--project-directory=ios"}, {"open", "My App", "it's", ""}, {"echo", "é"}};
  plan.preCommands = {{"npm", "install", "a@^1.2,+b%"}};
  EXPECT_EQ(plan.displayCommands(), (std::vector<std::string>{"npm install a@^1.2,+b%",
                                                              "pod install --project-directory=ios",
                                                              R"(open 'My App' 'it'\''s' '')", "echo 'é'"}));
}

TEST(InstallPlan, OutcomeTagsFollowTheTableOnceEach) {
  InstallPlan plan;
  plan.notes = {"QUIBO couldn't read a (check its permissions).",
                "The line endings of b are mixed (some lines end in CRLF, others in LF).", "QUIBO couldn't read c."};
  // Each tag appears at most once and in table order, not note order: two notes about unreadable
  // files give one file_not_readable tag, listed after the line-ending tag from the second note.
  EXPECT_EQ(plan.outcomeTags(), (std::vector<std::string>{"mixed_line_endings", "file_not_readable"}));

  // Notes then summary, joined by a line feed: a fragment cut by the join
  // is not found, and the blocked message is never searched.
  InstallPlan joined;
  joined.notes = {"QUIBO"};
  joined.summary = {"left x", "Adds the react-native.config.js entry."};
  joined.blockedMessage = "QUIBO didn't touch x because it isn't UTF-8 text.";
  EXPECT_EQ(joined.outcomeTags(), (std::vector<std::string>{"rn_config_override"}));
  // With the whole fragment inside one summary line, created_file_left is found, and it is listed
  // after rn_config_override.
  joined.summary.front() = "QUIBO left ios/Debug-Info.plist in place.";
  EXPECT_EQ(joined.outcomeTags(), (std::vector<std::string>{"rn_config_override", "created_file_left"}));
  EXPECT_TRUE(InstallPlan{}.outcomeTags().empty());
}

TEST(InstallPlan, ComparesFieldByField) {
  InstallPlan a{.kind = InstallerKind::flutter, .workingDirectory = "."};
  InstallPlan b = a;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());
  b.retries[{"flutter", "pub", "get"}] = {"flutter", "pub", "get", "--offline"};
  EXPECT_NE(a, b);
  a.retries = b.retries;
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());
  // Notes compare equal when they are Unicode-equivalent: a precomposed é matches e followed by a
  // combining accent, and the hashes match too.
  b.notes = {"caf\u00e9"};
  a.notes = {"cafe\u0301"};
  EXPECT_EQ(a, b);
  EXPECT_EQ(a.hashValue(), b.hashValue());

  EXPECT_EQ(InstallStatus::partial({"Local Network"}), InstallStatus::partial({"Local Network"}));
  EXPECT_NE(InstallStatus::installed(), InstallStatus::notInstalled());
  // blocked carries its reason string, which can be read back.
  EXPECT_EQ(InstallStatus::blocked("why").reason, "why");
}

}  // namespace
}  // namespace Kestrel::InstallRecordTests
