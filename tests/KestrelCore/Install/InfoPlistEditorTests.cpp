/*
 * Tests InfoPlistEditor, which adds string keys and array values to an Info.plist in the file's
 * own layout and removes them again. adding returns the new text together with the keys it created
 * and the array values it appended. removing takes the strings to drop if unchanged, the keys to
 * drop outright, the array values, and the arrays to drop once empty, so handing back what adding
 * reported restores the original bytes. Scanner and validation errors come out as InstallerError
 * payloads, read through failure.
 */
#include "KestrelCore/Install/InfoPlistEditor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/ProjectFixtures.hpp"

namespace Kestrel::InfoPlistEditorTests {
namespace {

// Wraps a body in the plist header; the closing tag carries a space, which the scanner must
// accept.
std::string plistOf(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n" +
         body + "</plist >\n";
}

// Returns the InstallerError payload, or "none" if nothing was thrown; other exceptions pass
// through.
std::string failure(const std::function<void()>& run) {
  try {
    run();
  } catch (const InstallerError& error) {
    return error.payload();
  }
  return "none";
}

// A tab-indented plist with a comment and an escaped ampersand, both of which must survive edits
// untouched.
const std::string tabs = plistOf(
    "<dict>\n\t<!-- a comment -->\n\t<key>CFBundleName</key>\n\t<string>App &amp; Co</string>\n"
    "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_a._tcp</string>\n\t</array>\n</dict>\n");

TEST(InfoPlistEditor, AddsWithTheFilesIndentationAndRemovesBackToTheBytes) {
  const InfoPlistEditor editor(tabs);
  // CFBundleName exists, so its value is not replaced, and NSBonjourServices already holds
  // _a._tcp, so only _b._tcp is appended. New keys go just before </dict>, with <, > and & escaped
  // and quotes left as they are.
  const InfoPlistEditor::Added added =
      editor.adding({{"CFBundleName", "ignored"}, {"NSMic", "Say \"<hi>\" & go"}},
                    {{"NSBonjourServices", {"_a._tcp", "_b._tcp"}}, {"NSNew", {"x"}}});
  EXPECT_EQ(added.text,
            plistOf("<dict>\n\t<!-- a comment -->\n\t<key>CFBundleName</key>\n\t<string>App &amp; Co</string>\n"
                    "\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_a._tcp</string>\n"
                    "\t\t<string>_b._tcp</string>\n\t</array>\n"
                    "\t<key>NSMic</key>\n\t<string>Say \"&lt;hi&gt;\" &amp; go</string>\n"
                    "\t<key>NSNew</key>\n\t<array>\n\t\t<string>x</string>\n\t</array>\n</dict>\n"));
  // keys lists only the created keys, and arrayValues only the values actually appended.
  EXPECT_EQ(added.keys, (std::vector<std::string>{"NSMic", "NSNew"}));
  EXPECT_EQ(added.arrayValues,
            (std::map<std::string, std::vector<std::string>>{{"NSBonjourServices", {"_b._tcp"}}, {"NSNew", {"x"}}}));

  // NSNew is named as created, so its key and whole array go, while NSBonjourServices loses just
  // _b._tcp.
  const std::string back = InfoPlistEditor(added.text)
                               .removing({{"NSMic", "Say \"<hi>\" & go"}}, {}, {{"NSBonjourServices", {"_b._tcp"}}, {"NSNew", {"x"}}},
                                         {"NSNew"});
  EXPECT_EQ(back, tabs);
}

TEST(InfoPlistEditor, FollowsSpacesOneLineDictsAndEmptyArrays) {
  const std::string spaces = plistOf("<dict>\n    <key>A</key>\n    <array/>\n</dict>\n");
  // A container with no children gives new children the parent's indent plus one tab, so <array/>
  // opens to four spaces and a tab; a container that already has children has their indent copied,
  // as the fixture test below shows.
  EXPECT_EQ(InfoPlistEditor(spaces).adding({{"B", "b"}}, {{"A", {"x"}}}).text,
            plistOf("<dict>\n    <key>A</key>\n    <array>\n    \t<string>x</string>\n    </array>\n"
                    "    <key>B</key>\n    <string>b</string>\n</dict>\n"));
  const std::string oneLine = plistOf("<dict><key>A</key><string>a</string></dict>\n");
  const auto added = InfoPlistEditor(oneLine).adding({{"B", "b"}}, {});
  // In a one-line dict, new keys start on fresh lines after the last value, and removing them
  // leaves the newline inserted before them.
  EXPECT_EQ(added.text, plistOf("<dict><key>A</key><string>a</string>\n<key>B</key>\n<string>b</string>\n</dict>\n"));
  EXPECT_EQ(InfoPlistEditor(added.text).removing({{"B", "b"}}, {}, {}, {}),
            plistOf("<dict><key>A</key><string>a</string>\n</dict>\n"));
  const std::string empty = plistOf("  <dict>\n  </dict>\n");
  EXPECT_EQ(InfoPlistEditor(empty).adding({{"K", "v"}}, {}).text,
            plistOf("  <dict>\n  \t<key>K</key>\n  \t<string>v</string>\n  </dict>\n"));
  // A dictionary written empty as <dict/> opens up around the new keys.
  const std::string selfClosed = plistOf("  <dict/>\n");
  const auto opened = InfoPlistEditor(selfClosed).adding({{"K", "v"}}, {{"L", {"x"}}});
  EXPECT_EQ(opened.text, plistOf("  <dict>\n  \t<key>K</key>\n  \t<string>v</string>\n  \t<key>L</key>\n  \t<array>\n"
                                 "  \t\t<string>x</string>\n  \t</array>\n  </dict>\n"));
  // Removing everything leaves the opened dict with its closing tag rather than <dict/>.
  EXPECT_EQ(InfoPlistEditor(opened.text).removing({{"K", "v"}}, {}, {{"L", {"x"}}}, {"L"}),
            plistOf("  <dict>\n  </dict>\n"));
  const std::string crlf = plistOf("<dict>\r\n\t<key>A</key>\r\n\t<string>a</string>\r\n</dict>\r\n");
  // Here CRLF line ends only need to be accepted; the fixture round trip checks their bytes.
  EXPECT_NO_THROW(InfoPlistEditor(crlf).adding({{"B", "b"}}, {}));
}

// Adding and then removing exactly what was added gives the file's bytes back,
// whatever its indentation and line ends.
TEST(InfoPlistEditor, RoundTripsTheFixturePlistsToTheirBytes) {
  const InfoPlistEditor::StringPairs strings = {
      {"CFBundleName", "Quibo"}, {"NSMicrophoneUsageDescription", "Say <what> & why"}, {"QuiboKey", "x"}};
  const InfoPlistEditor::ArrayPairs arrays = {{"LSApplicationQueriesSchemes", {"quibo", "tel"}},
                                              {"NSBonjourServices", {"_quibo._tcp"}}};
  // The keys each fixture should gain; any of the pairs missing from a list already exists in that
  // file.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {ProjectFixtures::spacesPlist, {"NSMicrophoneUsageDescription", "QuiboKey", "NSBonjourServices"}},
      {ProjectFixtures::crlfPlist,
       {"NSMicrophoneUsageDescription", "QuiboKey", "LSApplicationQueriesSchemes", "NSBonjourServices"}},
      {ProjectFixtures::tabsPlist, {"CFBundleName", "NSMicrophoneUsageDescription", "QuiboKey", "NSBonjourServices"}},
  };
  for (const auto& [path, keys] : cases) {
    const std::string original = ProjectFixtures::read(path);
    const InfoPlistEditor::Added added = InfoPlistEditor(original).adding(strings, arrays);
    EXPECT_NO_THROW(InfoPlistEditor::validate(added.text)) << path;
    EXPECT_EQ(added.keys, keys) << path;
    const auto isNew = [&](const std::string& key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
    InfoPlistEditor::StringPairs addedStrings;
    std::vector<std::string> created;
    // Only the strings and arrays that adding created are handed back, along with the values it
    // appended.
    for (const auto& pair : strings) {
      if (isNew(pair.first)) addedStrings.push_back(pair);
    }
    for (const auto& pair : arrays) {
      if (isNew(pair.first)) created.push_back(pair.first);
    }
    const InfoPlistEditor::ArrayPairs addedArrays(added.arrayValues.begin(), added.arrayValues.end());
    EXPECT_EQ(InfoPlistEditor(added.text).removing(addedStrings, {}, addedArrays, created), original) << path;
  }
}

TEST(InfoPlistEditor, AddsToTheFixturePlistsInTheirOwnStyle) {
  const std::string spaces = ProjectFixtures::read(ProjectFixtures::spacesPlist);
  std::string expected = spaces;
  // The spaces fixture already lists tel, so only quibo is appended, at the eight-space indent of
  // its siblings, and QuiboKey goes just before the final </dict>.
  expected.insert(expected.find("    </array>\n    <key>LSRequiresIPhoneOS"), "        <string>quibo</string>\n");
  expected.insert(expected.find("</dict>\n</plist>"), "    <key>QuiboKey</key>\n    <string>x</string>\n");
  EXPECT_EQ(InfoPlistEditor(spaces).adding({{"QuiboKey", "x"}}, {{"LSApplicationQueriesSchemes", {"quibo", "tel"}}}).text,
            expected);

  // An empty <array/> is written out in full and stays so once emptied again.
  const std::string tabs = ProjectFixtures::read(ProjectFixtures::tabsPlist);
  const auto added = InfoPlistEditor(tabs).adding({}, {{"UIBackgroundModes", {"audio"}}});
  expected = tabs;
  // The nine characters of the tab plus <array/> become an opened array with one entry.
  expected.replace(expected.find("\t<array/>\n</dict>"), 9, "\t<array>\n\t\t<string>audio</string>\n\t</array>");
  EXPECT_EQ(added.text, expected);
  expected = tabs;
  // Emptied again without being named as created, the array stays opened and empty.
  expected.replace(expected.find("\t<array/>\n</dict>"), 9, "\t<array>\n\t</array>");
  EXPECT_EQ(InfoPlistEditor(added.text).removing({}, {}, {{"UIBackgroundModes", {"audio"}}}, {}), expected);
}

TEST(InfoPlistEditor, RemovesOnlyWhatTheInstallStillOwns) {
  const std::string text = plistOf(
      "<dict>\n\t<key>S</key>\n\t<string>changed</string>\n\t<key>Q</key>\n\t<string>&quot;q&quot;</string>\n"
      "\t<key>L</key>\n\t<array>\n\t\t<string>mine</string>\n\t\t<string>theirs</string>\n\t</array>\n</dict>\n");
  const InfoPlistEditor editor(text);
  // S was changed from what was written, so it stays; Q's stored &quot; form equals the given
  // value once unescaped, so it goes; L keeps theirs and, still holding a value, stays although it
  // is named as created.
  EXPECT_EQ(editor.removing({{"S", "written"}, {"Q", "\"q\""}}, {}, {{"L", {"mine"}}}, {"L"}),
            plistOf("<dict>\n\t<key>S</key>\n\t<string>changed</string>\n"
                    "\t<key>L</key>\n\t<array>\n\t\t<string>theirs</string>\n\t</array>\n</dict>\n"));
  // Naming S among the keys to drop removes it whatever its value.
  EXPECT_EQ(editor.removing({{"S", "written"}}, {"S"}, {}, {}).find("<key>S</key>"), std::string::npos);
  // The same pair twice asks for the same span twice, which fails with the byte offset where Q's
  // line starts, its leading tab included.
  EXPECT_EQ(failure([&] { (void)editor.removing({{"Q", "\"q\""}, {"Q", "\"q\""}}, {}, {}, {}); }),
            "overlapping edits at byte " + std::to_string(text.find("\t<key>Q")));
}

TEST(InfoPlistEditor, ScannerFailuresAreExact) {
  // Each text fails in the constructor, before any edit is asked for.
  const std::pair<std::string, std::string> cases[] = {
      {"{ A = b; }", "Info.plist isn't an XML property list. Add the keys by hand."},
      {"<plist><array/></plist>", "Info.plist has no top-level dictionary."},
      {"<plist><!-- open", "unterminated markup in Info.plist"},
      {"<plist><dict", "unterminated tag in Info.plist"},
      {"<plist><dict></plist>", "unexpected </plist> in Info.plist"},
      {"<plist><dict>", "missing </dict> in Info.plist"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(failure([&] { InfoPlistEditor editor(text); }), message) << text;
  }
  std::string deep = "<plist>";
  // 600 open tags with no closing ones fail on depth rather than as unterminated text.
  for (int i = 0; i < 600; ++i) deep += "<a>";
  EXPECT_EQ(failure([&] { InfoPlistEditor editor(deep); }), "nesting too deep in Info.plist");
}

TEST(InfoPlistEditor, ValidatesEvenWhenNothingIsAdded) {
  // Each body breaks a plist rule that only validation catches: adding with nothing to add still
  // validates its result.
  const std::pair<const char*, std::string> rejected[] = {
      {"a key without a value", "<dict><key>A</key></dict>"},
      {"two values for one key", "<dict><key>A</key><string/><string/></dict>"},
      {"an unknown element", "<dict><key>A</key><thing/></dict>"},
      {"a true with content", "<dict><key>A</key><true>x</true></dict>"},
      {"an integer of words", "<dict><key>A</key><integer>ten</integer></dict>"},
      {"a real of words", "<dict><key>A</key><real>1.2.3</real></dict>"},
      {"a date of another form", "<dict><key>A</key><date>yesterday</date></dict>"},
      {"data that is no base64", "<dict><key>A</key><data>*</data></dict>"},
      {"two root values", "<dict></dict><dict></dict>"},
      {"stray text", "<dict><key>A</key>stray<string>a</string></dict>"},
  };
  for (const auto& [rule, body] : rejected) {
    EXPECT_EQ(failure([&] { (void)InfoPlistEditor(plistOf(body)).adding({}, {}); }),
              "the edited Info.plist didn't validate")
        << rule;
  }
  // Forms that must pass: a negative hex integer, a real with an exponent, a date ending in Z,
  // padded base64, booleans, and a nested array.
  EXPECT_NO_THROW(InfoPlistEditor::validate(plistOf(
      "<dict><key>A</key><integer>-0x1F</integer><key>B</key><real>1.5e3</real><key>C</key><date>2024-01-02T03:04:05Z</date>"
      "<key>D</key><data>AAE=</data><key>E</key><false/><key>F</key><array><true/></array></dict>\n")));
}

}  // namespace
}  // namespace Kestrel::InfoPlistEditorTests
