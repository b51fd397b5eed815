/*
 * Tests PBXProjectFile as a parser and reader. Bad input must throw an InstallerError of the parse
 * case, with the exact message and byte offset. Quoted strings and bare words decode to the values
 * shown here, and each node records its byte range. For duplicate IDs the later one wins while
 * objectOrder keeps both. Targets and their build settings are read from a small inline project
 * and from both fixtures, with fallback to the project's configuration of the same name, and
 * setting values split into words.
 */
#include "KestrelCore/Install/PBXProjectFile.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/ProjectFixtures.hpp"

namespace Kestrel::PBXProjectFileTests {
namespace {

// Returns the parse error's message, or "parsed" when the text is accepted. An InstallerError of
// another case fails the EXPECT but still returns its payload, and any other exception type
// escapes and fails the test.
std::string parseFailure(const std::string& text) {
  try {
    PBXProjectFile file(text);
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.errorCase(), InstallerError::Case::parse);
    return error.payload();
  }
  return "parsed";
}

// The root value of `text`, wrapped so that it parses as a project.
const PBXNode& valueOf(const PBXProjectFile& file) { return *file.root().value("v"); }

TEST(PBXProjectFile, FailsWithExactMessagesAndOffsets) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "unexpected end of file"},
      {" \t\r\n", "unexpected end of file"},
      {"// only a comment", "unexpected end of file"},
      {"{objects = {}; v = /* open", "unterminated comment"},
      {"{objects = {}; v = /*/", "unterminated comment"},
      {"{v = <0a", "unterminated data"},
      {"{v = \"abc", "unterminated string"},
      {"{v = \"a\\", "unterminated string"},
      {"{v = a;", "unterminated dictionary"},
      {"{v = (a,", "unterminated array"},
      {"{v = (a", "unterminated array"},
      {"{(a) = b;}", "dictionary key must be a string at byte 1"},
      {"{a b;}", "expected = at byte 3"},
      {"{a", "expected = at byte 2"},
      {"{ a = b }", "expected ; at byte 8"},
      {"{a = b/* c */d;}", "expected ; at byte 13"},
      {"{a = b", "expected ; at byte 6"},
      {"{v = (a b);}", "expected , at byte 8"},
      {"{v = );}", "unexpected character at byte 5"},
      {"{objects = {};} extra", "unexpected text at byte 16"},
      {"{v = a;}", "no objects"},
      {"{objects = x;}", "no objects"},
      {std::string(600, '(') + std::string(600, ')'), "nesting too deep at byte 513"},
  };
  // The input is streamed with a failure so the case that broke can be identified.
  for (const auto& [text, message] : cases) EXPECT_EQ(parseFailure(text), message) << text;
}

TEST(PBXProjectFile, DecodesQuotedStringsAndBareWords) {
  const std::pair<std::string, std::string> cases[] = {
      {R"("\u0041")", "A"},
      {R"("\u41z")", "u41z"},
      {R"("\q\"\\\/")", "q\"\\/"},
      {R"("\U0001F600")", std::string("\x01") + "F600"},
      {R"("\n\r\t")", "\n\r\t"},
      {R"("\uD800")", "uD800"},
      {R"("\u00e9")", "\xC3\xA9"},
      {"$SRCROOT/a-b>", "$SRCROOT/a-b>"},
      {"a//b/c", "a//b/c"},
      {"<0a 0b>", "<0a 0b>"},
      {"\"\xFF\"", "\xEF\xBF\xBD"},
  };
  for (const auto& [written, decoded] : cases) {
    // The value always starts at byte 19, the length of the "{objects = {}; v = " prefix.
    const PBXProjectFile file("{objects = {}; v = " + written + ";}");
    EXPECT_EQ(valueOf(file).text, decoded) << written;
    EXPECT_EQ(valueOf(file).start, 19) << written;
    // The node's range covers the written form, quotes and escapes included, not the decoded text.
    EXPECT_EQ(valueOf(file).end, 19 + static_cast<std::int64_t>(written.size())) << written;
  }
}

TEST(PBXProjectFile, RecordsRangesOfElementsAndEntries) {
  //                            0         1         2         3         4
  //                            0123456789012345678901234567890123456789012345
  const PBXProjectFile file("{objects = {}; v = (a /*x*/ , \"b\",); w = (c);}");
  const PBXNode& array = valueOf(file);
  ASSERT_EQ(array.elements.size(), 2U);
  EXPECT_EQ(array.start, 19);
  EXPECT_EQ(array.end, 35);
  EXPECT_EQ(array.elements[0].end, 29);  // past the comma, the comment inside
  EXPECT_EQ(array.elements[1].end, 34);
  EXPECT_EQ(array.strings(), (std::vector<std::string>{"a", "b"}));
  const PBXNode& noComma = *file.root().value("w");
  // Without a trailing comma, an element's range ends where its value ends.
  EXPECT_EQ(noComma.elements[0].end, noComma.elements[0].value->end);
  const PBXEntry* entry = file.root().entry("v");
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->keyStart, 15);
  // The entry runs from the key at 15 through its ";" at 35.
  EXPECT_EQ(entry->end, 36);
  EXPECT_EQ(file.root().start, 0);
  EXPECT_EQ(file.root().end, 46);
}

// The later duplicate's value replaces the earlier one in objects(). objectOrder keeps every
// occurrence, so objectIDs lists "A" twice: both occurrences now resolve to isa Z.
TEST(PBXProjectFile, LaterDuplicateIDWinsWhileTheOrderKeepsBoth) {
  const PBXProjectFile file("{objects = {A = {isa = X;}; B = {isa = Y;}; A = {isa = Z;};};}");
  EXPECT_EQ(file.objectOrder(), (std::vector<std::string>{"A", "B", "A"}));
  EXPECT_EQ(file.isa("A"), "Z");
  EXPECT_EQ(file.objectIDs("Z"), (std::vector<std::string>{"A", "A"}));
  const PBXProjectFile copy = file;
  // Copying a PBXProjectFile shares its parsed nodes instead of reparsing.
  EXPECT_EQ(&copy.root(), &file.root());  // the nodes are shared
}

// The inline project exercises target lookup. AGG is an aggregate target, MISSING has no object, U
// has neither a product type nor a configuration list, NOSETTINGS has no buildSettings, and TD and
// TD2 are both named Debug.
constexpr const char* project = R"(// !$*UTF8*$!
{
	objects = {
		P = {isa = PBXProject; buildConfigurationList = PL; targets = (T, AGG, MISSING, U, ); };
		PL = {isa = XCConfigurationList; buildConfigurations = (PD, PR, ); };
		PD = {isa = XCBuildConfiguration; buildSettings = {SWIFT_VERSION = 5.0; OTHER = p; }; name = Debug; };
		PR = {isa = XCBuildConfiguration; buildSettings = {SWIFT_VERSION = 4.0; }; name = Release; };
		T = {isa = PBXNativeTarget; name = App; productType = "com.apple.product-type.application"; buildConfigurationList = TL; };
		TL = {isa = XCConfigurationList; buildConfigurations = (TD, TD2, NOSETTINGS, ); };
		TD = {isa = XCBuildConfiguration; buildSettings = {SWIFT_VERSION = 6.0; }; name = Debug; };
		TD2 = {isa = XCBuildConfiguration; buildSettings = {OTHER = t; }; name = Debug; };
		NOSETTINGS = {isa = XCBuildConfiguration; name = Release; };
		AGG = {isa = PBXAggregateTarget; name = Agg; };
		U = {isa = PBXNativeTarget; };
	};
	rootObject = P;
}
)";

TEST(PBXProjectFile, FindsNativeTargetsAndTheirSettings) {
  const PBXProjectFile file(project);
  const auto targets = file.targets();
  // Only native targets whose IDs resolve are returned, in the project's targets order, so AGG and
  // MISSING are left out.
  ASSERT_EQ(targets.size(), 2U);
  EXPECT_EQ(targets[0].name, "App");
  EXPECT_EQ(targets[0].productType, "com.apple.product-type.application");
  // NOSETTINGS is dropped, leaving TD and TD2.
  ASSERT_EQ(targets[0].configurations.size(), 2U);  // one without settings skipped
  EXPECT_EQ(targets[1].name, "U");
  EXPECT_EQ(targets[1].productType, std::nullopt);
  EXPECT_TRUE(targets[1].configurations.empty());

  // Returns the setting's text, or "none" when buildSetting finds nothing.
  const auto setting = [&](const char* key, const char* configuration, std::size_t target = 0) {
    const PBXNode* node = file.buildSetting(key, targets[target], configuration);
    return node ? node->text : std::string("none");
  };
  EXPECT_EQ(setting("SWIFT_VERSION", "Debug"), "6.0");
  // The target's first Debug configuration lacks OTHER, so the lookup falls back to the project's
  // Debug configuration and gives "p". TD2's "t" is not used.
  EXPECT_EQ(setting("OTHER", "Debug"), "p");  // the second Debug of the target is never asked
  EXPECT_EQ(setting("SWIFT_VERSION", "Release"), "4.0");
  // Target U has no configurations, so every setting comes from the project's configuration of
  // that name.
  EXPECT_EQ(setting("SWIFT_VERSION", "Debug", 1), "5.0");
  EXPECT_EQ(setting("MISSING", "Debug"), "none");
  EXPECT_EQ(file.rootObjectID(), "P");
}

// A setting's text as the file holds it, its array's strings joined by "|",
// or "none".
std::string settingText(const PBXProjectFile& file, const PBXProjectFile::Target& target, const char* key,
                        const char* configuration) {
  const PBXNode* node = file.buildSetting(key, target, configuration);
  // A setting with no value is shown as "none". A string setting is returned as written, and an
  // array setting has its strings joined with "|".
  if (!node) return "none";
  if (node->kind == PBXNode::Kind::string) return node->text;
  std::string joined;
  for (const std::string& word : node->strings()) joined += (joined.empty() ? "" : "|") + word;
  return joined;
}

// Target index, key, configuration, expected `settingText`.
using SettingCase = std::tuple<std::size_t, const char*, const char*, std::string>;

// N is deduced from the array argument, so each test can pass a fixed-size array of cases without
// giving its length.
template <std::size_t N>
void expectSettings(const PBXProjectFile& file, const std::vector<PBXProjectFile::Target>& targets,
                    const SettingCase (&cases)[N]) {
  for (const auto& [target, key, configuration, expected] : cases) {
    // Target index out of range throws through at(); the key and configuration are streamed to
    // identify a failing case.
    EXPECT_EQ(settingText(file, targets.at(target), key, configuration), expected) << key << " " << configuration;
  }
}

TEST(PBXProjectFile, ReadsTheSynchronizedSwiftUIProject) {
  const PBXProjectFile file(ProjectFixtures::read(ProjectFixtures::swiftUIProject));
  EXPECT_EQ(file.rootObjectID(), "5E0A11F02D1B4C3A00F1E2D3");
  EXPECT_EQ(file.isa("5E0A11F02D1B4C3A00F1E2D3"), "PBXProject");
  EXPECT_EQ(file.root().value("objectVersion")->text, "77");
  // 27 is the count of object entries in the fixture, duplicates included.
  EXPECT_EQ(file.objectOrder().size(), 27U);
  const auto groups = file.objectIDs("PBXFileSystemSynchronizedRootGroup");
  ASSERT_EQ(groups, (std::vector<std::string>{"5E0A11FA2D1B4C3A00F1E2D3", "5E0A120C2D1B4C3B00F1E2D3"}));
  EXPECT_EQ(file.objects().at(groups[0]).value->value("path")->text, "SwiftUIApp");
  EXPECT_EQ(file.objects().at(groups[0]).value->value("sourceTree")->text, "<group>");

  const auto targets = file.targets();
  ASSERT_EQ(targets.size(), 2U);
  EXPECT_EQ(targets[0].id, "5E0A11F72D1B4C3A00F1E2D3");
  EXPECT_EQ(targets[0].name, "SwiftUIApp");
  EXPECT_EQ(targets[0].productType, "com.apple.product-type.application");
  EXPECT_EQ(targets[1].name, "SwiftUIAppTests");
  EXPECT_EQ(targets[1].productType, "com.apple.product-type.bundle.unit-test");
  for (const auto& target : targets) {
    ASSERT_EQ(target.configurations.size(), 2U) << target.name;
    EXPECT_EQ(target.configurations[0].name, "Debug");
    EXPECT_EQ(target.configurations[1].name, "Release");
  }
  EXPECT_EQ(file.objects().at(targets[0].id).value->value("fileSystemSynchronizedGroups")->strings(),
            std::vector<std::string>{groups[0]});

  // Some cases have no target-level value. SDKROOT and Debug SWIFT_OPTIMIZATION_LEVEL come from
  // the project, Release SWIFT_OPTIMIZATION_LEVEL exists at neither level, and a "Profile"
  // configuration does not exist. The DEVELOPMENT_ASSET_PATHS value keeps its inner quotes because
  // it is a single string, not an array.
  const SettingCase settings[] = {
      {0, "PRODUCT_BUNDLE_IDENTIFIER", "Debug", "com.example.SwiftUIApp"},
      {0, "INFOPLIST_FILE", "Release", "SwiftUIApp/Info.plist"},
      {0, "DEVELOPMENT_ASSET_PATHS", "Debug", "\"SwiftUIApp/Preview Content\""},
      {0, "LD_RUNPATH_SEARCH_PATHS", "Debug", "$(inherited)|@executable_path/Frameworks"},
      {0, "SDKROOT", "Release", "iphoneos"},                // from the project
      {0, "SWIFT_OPTIMIZATION_LEVEL", "Debug", "-Onone"},    // from the project
      {0, "SWIFT_OPTIMIZATION_LEVEL", "Release", "none"},
      {0, "SDKROOT", "Profile", "none"},
      {1, "TEST_HOST", "Debug", "$(BUILT_PRODUCTS_DIR)/SwiftUIApp.app/$(BUNDLE_EXECUTABLE_FOLDER_PATH)/SwiftUIApp"},
      {1, "INFOPLIST_FILE", "Debug", "none"},
      {1, "GCC_PREPROCESSOR_DEFINITIONS", "Debug", "DEBUG=1|$(inherited)"},
  };
  expectSettings(file, targets, settings);
}

TEST(PBXProjectFile, ReadsTheClassicUIKitProject) {
  const std::string text = ProjectFixtures::read(ProjectFixtures::uiKitProject);
  const PBXProjectFile file(text);
  EXPECT_EQ(file.root().value("objectVersion")->text, "56");
  EXPECT_TRUE(file.objectIDs("PBXFileSystemSynchronizedRootGroup").empty());
  EXPECT_EQ(file.objectIDs("PBXVariantGroup").size(), 2U);
  EXPECT_EQ(file.objectIDs("PBXBuildFile").size(), 7U);

  // Every object's entry spans the text from its id to its semicolon.
  for (const auto& [id, entry] : file.objects()) {
    // keyStart points at the object's ID as it appears in the text.
    EXPECT_EQ(text.substr(static_cast<std::size_t>(entry.keyStart), id.size()), id);
    // An entry's end is one past its ";", and its value's end is one past the "}" that closes the
    // object's dictionary.
    EXPECT_EQ(text[static_cast<std::size_t>(entry.end) - 1], ';') << id;
    EXPECT_EQ(text[static_cast<std::size_t>(entry.value->end) - 1], '}') << id;
  }
  const PBXNode& mainGroup = *file.objects().at("8F21A4CA297E3B1000C4D5E6").value;
  EXPECT_EQ(mainGroup.value("path")->text, "UIKitApp");
  // The group's children array is expected to hold seven IDs.
  EXPECT_EQ(mainGroup.value("children")->strings().size(), 7U);

  const auto targets = file.targets();
  ASSERT_EQ(targets.size(), 2U);
  EXPECT_EQ(targets[0].name, "UIKitApp");
  EXPECT_EQ(targets[1].name, "UIKitAppTests");
  const SettingCase settings[] = {
      {0, "INFOPLIST_FILE", "Debug", "UIKitApp/Info.plist"},
      {0, "OTHER_LDFLAGS", "Release", "$(inherited)|-ObjC"},
      {0, "CODE_SIGN_IDENTITY[sdk=iphoneos*]", "Debug", "iPhone Developer"},
      {0, "SWIFT_OPTIMIZATION_LEVEL", "Release", "-O"},
      {1, "INFOPLIST_FILE", "Release", "UIKitAppTests/Info.plist"},
      {1, "PRODUCT_BUNDLE_IDENTIFIER", "Debug", "com.example.UIKitAppTests"},
  };
  expectSettings(file, targets, settings);
}

TEST(PBXProjectFile, SplitsSettingWordsLikeTheBuildSystem) {
  // Words split on runs of spaces and tabs. Single or double quotes group text and are removed,
  // and a quoted empty string yields an empty word.
  EXPECT_EQ(PBXProjectFile::settingWords("$(inherited)  -lz\t'-l' \"\""),
            (std::vector<std::string>{"$(inherited)", "-lz", "-l", ""}));
  // Quoted text joins the unquoted text touching it, so a"b c"d is one word. An unclosed quote
  // runs to the end of the value.
  EXPECT_EQ(PBXProjectFile::settingWords("a\"b c\"d 'open rest"), (std::vector<std::string>{"ab cd", "open rest"}));
}

}  // namespace
}  // namespace Kestrel::PBXProjectFileTests
