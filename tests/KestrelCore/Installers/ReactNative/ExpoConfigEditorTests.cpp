/*
 * Exercises an editor that parses a JSON app config into nodes carrying byte ranges, then edits
 * the text by splicing those ranges instead of writing it out again. The parse tests fix its
 * rules: strict JSON with no trailing commas or comments, keys matched as written without
 * unescaping, and a nesting limit of 512. The plugin tests check that the entry is dropped or
 * inserted in the file's own layout and that each result is accepted by nlohmann::json. They also
 * check that adding and then removing with the returned marker gives the original bytes back.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "KestrelCore/Installers/ReactNative/ExpoConfigEditor.hpp"

namespace Kestrel::ExpoConfigEditorTests {
namespace {

using Kind = ExpoConfigEditor::Node::Kind;

TEST(ExpoConfigEditor, ReadsValuesWithTheirRanges) {
  // Ranges are byte offsets with an exclusive end: the root brace opens at 0 and closes at 45, so
  // end is 46 and the trailing word is ignored, and keyStart 2 is the quote before expo.
  const ExpoConfigEditor editor("{ \"expo\" : {\"plugins\": [\"a\\\"b\", 12, [true]]} } trailing");
  const std::optional<ExpoConfigEditor::Node> root = editor.document();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind, Kind::object);
  EXPECT_EQ(root->start, 0U);
  EXPECT_EQ(root->end, 46U);
  ASSERT_EQ(root->members.size(), 1U);
  EXPECT_EQ(root->members[0].keyStart, 2U);
  const ExpoConfigEditor::Node* plugins = root->member("expo")->member("plugins");
  ASSERT_NE(plugins, nullptr);
  ASSERT_EQ(plugins->elements.size(), 3U);
  EXPECT_EQ(plugins->elements[0].string, "a\\\"b");  // escapes stay as written
  EXPECT_EQ(plugins->elements[1].kind, Kind::other);
  // The number spans offsets 32 to 34, so the substring of its range is exactly "12".
  EXPECT_EQ(editor.bytes().substr(plugins->elements[1].start, plugins->elements[1].end - plugins->elements[1].start),
            "12");
  EXPECT_EQ(plugins->elements[2].elements[0].kind, Kind::other);

  // Each is refused: empty or blank text, trailing commas, a missing colon or comma, a comment, an
  // open string or array, and a non-string key.
  for (const char* refused : {"", "  ", "{\"a\": 1,}", "[1,]", "{\"a\" 1}", "{\"a\": 1 // c\n}", "\"open",
                              "{\"a\": [1 2]}", "{1: 2}", "["}) {
    EXPECT_EQ(ExpoConfigEditor(refused).document(), std::nullopt) << refused;
  }
  // A leading comment reads as a bare word.
  EXPECT_EQ(ExpoConfigEditor("// c\n{}").document()->kind, Kind::other);
  // An escaped key is not the key it spells.
  EXPECT_EQ(ExpoConfigEditor("{\"\\u0065xpo\": {}}").document()->member("expo"), nullptr);
  // Nesting is bounded.
  EXPECT_TRUE(ExpoConfigEditor(std::string(512, '[') + std::string(512, ']')).document());
  // Nesting of 512 arrays parses and 513 does not, and a long unclosed run is refused as well.
  EXPECT_EQ(ExpoConfigEditor(std::string(513, '[') + std::string(513, ']')).document(), std::nullopt);
  EXPECT_EQ(ExpoConfigEditor(std::string(100000, '[')).document(), std::nullopt);
}

TEST(ExpoConfigEditor, RemovesThePlugin) {
  struct Case {
    const char* text;
    // drop decides whether a list left empty is removed along with its key or kept as [].
    bool drop;
    std::optional<std::string> expected;
  };
  // The nullopt cases are: the plugin listed only with options, the plugin absent, plugins not
  // being a list, no plugins key or no expo object, a non-object root, and a list with a trailing
  // comma.
  const Case cases[] = {
      {"{\n  \"expo\": {\n    \"name\": \"a\",\n    \"plugins\": [\"quibo-react-native\"],\n    \"slug\": \"a\"\n  }\n}\n",
       true, "{\n  \"expo\": {\n    \"name\": \"a\",\n    \"slug\": \"a\"\n  }\n}\n"},
      {"{\n  \"expo\": {\n    \"name\": \"a\",\n    \"plugins\": [\"quibo-react-native\"],\n    \"slug\": \"a\"\n  }\n}\n",
       false, "{\n  \"expo\": {\n    \"name\": \"a\",\n    \"plugins\": [],\n    \"slug\": \"a\"\n  }\n}\n"},
      // The last member takes the comma before it; the only one leaves {}.
      {"{\"expo\": {\"name\": \"a\", \"plugins\": [ \"quibo-react-native\" ]}}", true, "{\"expo\": {\"name\": \"a\"}}"},
      {"{\"expo\": {\"plugins\": [\"quibo-react-native\"]}}", true, "{\"expo\": {}}"},
      {"{\"expo\": {\"plugins\": [\"a\", \"quibo-react-native\"]}}", true, "{\"expo\": {\"plugins\": [\"a\"]}}"},
      {"{\"expo\": {\"plugins\": [\"quibo-react-native\", \"a\"]}}", false, "{\"expo\": {\"plugins\": [\"a\"]}}"},
      {"{\"expo\": {\"plugins\": [\n  \"a\",\n  \"quibo-react-native\",\n  \"b\"\n]}}", false,
       "{\"expo\": {\"plugins\": [\n  \"a\",\n  \"b\"\n]}}"},
      {"{\"expo\": {\"plugins\": [[\"quibo-react-native\", {}]]}}", true, std::nullopt},
      {"{\"expo\": {\"plugins\": [\"expo-router\"]}}", true, std::nullopt},
      {"{\"expo\": {\"plugins\": {\"quibo-react-native\": 1}}}", true, std::nullopt},
      {"{\"expo\": {}}", true, std::nullopt},
      {"{\"expo\": []}", true, std::nullopt},
      {"{\"name\": \"a\"}", true, std::nullopt},
      {"[]", true, std::nullopt},
      {"{\"expo\": {\"plugins\": [\"quibo-react-native\",]}}", true, std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> removed = ExpoConfigEditor(c.text).removePlugin(c.drop);
    EXPECT_EQ(removed, c.expected) << c.text;
    if (removed) {
      EXPECT_TRUE(nlohmann::json::accept(*removed)) << *removed;
    }
  }
}

TEST(ExpoConfigEditor, RemovesMembersAndAppliesEdits) {
  const ExpoConfigEditor editor("{\n\t\"a\": 1,\n\t\"b\": [\n\t\t2\n\t],\n\t\"c\": 3\n}");
  const ExpoConfigEditor::Node root = *editor.document();
  // Removing the first or a middle member takes the comma and line break after it, and removing
  // the last takes the comma before it, so the other members keep their indentation.
  EXPECT_EQ(editor.removingMember(0, root), "{\n\t\"b\": [\n\t\t2\n\t],\n\t\"c\": 3\n}");
  EXPECT_EQ(editor.removingMember(1, root), "{\n\t\"a\": 1,\n\t\"c\": 3\n}");
  EXPECT_EQ(editor.removingMember(2, root), "{\n\t\"a\": 1,\n\t\"b\": [\n\t\t2\n\t]\n}");
  const ExpoConfigEditor inline_("{\"a\": 1, \"b\": 2}");
  // On one line, the comma and space after the first member go with it.
  EXPECT_EQ(inline_.removingMember(0, *inline_.document()), "{\"b\": 2}");

  const ExpoConfigEditor text("abcdef");
  // Edits come out of order and are applied by position: "b" at 1..2 becomes X, "ef" is deleted,
  // and the insertion at 1 lands before X, which gives aYXcd.
  EXPECT_EQ(text.applying({{1, 2, "X"}, {4, 6, ""}, {1, 1, "Y"}}), "aYXcd");
  // Cutting one byte out of a two-byte character gives back the three bytes shown, not a stray
  // byte.
  EXPECT_EQ(ExpoConfigEditor("\xc3\xa9").applying({{1, 2, ""}}), "\xef\xbf\xbd");
}

TEST(ExpoConfigEditor, AddsThePluginAndTakesItOutAgain) {
  struct Case {
    std::string text;
    std::optional<std::string> added;
    // created records that the insertion made the plugins key itself, and it is the marker later
    // passed to removePlugin.
    bool created;
  };
  const std::string options = "{\n  \"expo\": {\n    \"plugins\": [\n      \"expo-router\",\n"
                              "      [\"expo-camera\", {\"a\": 1}]\n    ]\n  }\n}\n";
  // A missing plugins key becomes the first member of expo, inline with spaces or on its own
  // indented line. An existing list gets the name after its last element in the same layout.
  const Case cases[] = {
      {"{\"expo\": {}}", "{\"expo\": { \"plugins\": [\"quibo-react-native\"] }}", true},
      {"{\"expo\": {\"name\": \"a\"}}", "{\"expo\": { \"plugins\": [\"quibo-react-native\"],\"name\": \"a\"}}", true},
      {"{\n  \"expo\": {\n    \"name\": \"a\"\n  }\n}\n",
       "{\n  \"expo\": {\n    \"plugins\": [\"quibo-react-native\"],\n    \"name\": \"a\"\n  }\n}\n", true},
      {"{\"expo\": {\"plugins\": []}}", "{\"expo\": {\"plugins\": [\"quibo-react-native\"]}}", false},
      {"{\"expo\": {\"plugins\": [\"expo-router\"]}}",
       "{\"expo\": {\"plugins\": [\"expo-router\", \"quibo-react-native\"]}}", false},
      {options,
       "{\n  \"expo\": {\n    \"plugins\": [\n      \"expo-router\",\n      [\"expo-camera\", {\"a\": 1}],\n"
       "      \"quibo-react-native\"\n    ]\n  }\n}\n",
       false},
      // Listed already, alone or with options: the text as it is.
      {"{\"expo\": {\"plugins\": [[\"quibo-react-native\", {}]]}}",
       "{\"expo\": {\"plugins\": [[\"quibo-react-native\", {}]]}}", false},
      {"{\"expo\": {\"plugins\": {}}}", std::nullopt, false},
      {"{\"expo\": []}", std::nullopt, false},
      {"{\"name\": \"a\"}", std::nullopt, false},
      {"[1]", std::nullopt, false},
      {"{\"expo\": {\"plugins\": [\"a\",]}}", std::nullopt, false},
  };
  for (const Case& c : cases) {
    const ExpoConfigEditor editor(c.text);
    const ExpoConfigEditor::Added added = editor.addPlugin();
    EXPECT_EQ(added, (ExpoConfigEditor::Added{c.added, c.created})) << c.text;
    if (!added.text) continue;
    EXPECT_TRUE(editor.hasExpo());
    EXPECT_TRUE(nlohmann::json::accept(*added.text)) << *added.text;
    const ExpoConfigEditor after(*added.text);
    EXPECT_TRUE(after.hasPlugin());
    // An unchanged text means the plugin was already listed, so the round trip below runs only for
    // real insertions.
    if (*added.text == c.text) continue;
    EXPECT_FALSE(editor.hasPlugin());
    // The removal with the install's marker gives the file back byte for
    // byte; an empty list the install filled comes back as "[]".
    EXPECT_EQ(after.removePlugin(added.createdPlugins), c.text) << c.text;
  }
  EXPECT_FALSE(ExpoConfigEditor("{\"\\u0065xpo\": {\"plugins\": [\"quibo-react-native\"]}}").hasPlugin());
  // With expo given twice, hasExpo holds. The next assertion misses the plugin in the second copy,
  // so lookup goes by the first.
  EXPECT_TRUE(ExpoConfigEditor("{\"expo\": {\"plugins\": [1]}, \"expo\": {}}").hasExpo());
  EXPECT_FALSE(ExpoConfigEditor("{\"expo\": {\"plugins\": [1]}, \"expo\": {\"plugins\": [\"quibo-react-native\"]}}")
                   .hasPlugin());
  // Nesting past the limit gives an empty Added, with no text and no created marker.
  EXPECT_EQ(ExpoConfigEditor(std::string(100000, '{')).addPlugin(), ExpoConfigEditor::Added{});
}

}  // namespace
}  // namespace Kestrel::ExpoConfigEditorTests
