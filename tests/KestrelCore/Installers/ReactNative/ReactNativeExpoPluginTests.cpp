/*
 * Tests the text edits the React Native installer makes to Expo app configs. It checks three
 * things: finding the plugin name outside comments, inserting "quibo-react-native" as the first
 * entry of a single plugins list, and deleting the plugin's own line from such a list. Each edit
 * is driven by a table pairing an input config with the expected output, where std::nullopt means
 * the edit must be refused rather than guessed. The final test feeds every successful expected
 * output from both tables to NodeCheck, so any output added to the tables must also pass that
 * check.
 */
#include <gtest/gtest.h>

#include "KestrelCore/Installers/ReactNative/NodeCheck.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

namespace Kestrel::ReactNativeExpoPluginTests {
namespace {

using Installer = ReactNativeInstaller;

// name only labels a failing expectation; an empty expected means the installer must return
// std::nullopt for that config.
struct ConfigCase {
  std::string name;
  std::string config;
  std::optional<std::string> expected;
};

// The expected outputs put the new entry on its own line right after the line that opens the list.
// That line is indented two spaces past the plugins line (two spaces become four, a tab becomes a
// tab plus two spaces) and always ends with a comma. The entry copies the quote style of the entry
// below it, or uses single quotes when the list is empty. Two lists, an entry on the bracket's
// line, a plugin already named, or no list at all are refused.
const std::vector<ConfigCase>& addCases() {
  static const std::vector<ConfigCase> cases = {
      {"single.js", "module.exports = {\n  expo: {\n    plugins: [\n      'expo-router',\n    ],\n  },\n};\n",
       "module.exports = {\n  expo: {\n    plugins: [\n      'quibo-react-native',\n      'expo-router',\n    ],\n  },\n};\n"},
      {"double.mjs", "export default {\n\tplugins: [ \t\n\t\t\"expo-router\"\n\t],\n};\n",
       "export default {\n\tplugins: [ \t\n\t  \"quibo-react-native\",\n\t\t\"expo-router\"\n\t],\n};\n"},
      {"empty.js", "module.exports = {\n  plugins: [\n  ],\n};\n",
       "module.exports = {\n  plugins: [\n    'quibo-react-native',\n  ],\n};\n"},
      // A second list only in a comment does not count.
      {"commented.js", "module.exports = {\n  // plugins: [\n  /* plugins: [\n */\n  plugins: [\n    \"a\",\n  ],\n};\n",
       "module.exports = {\n  // plugins: [\n  /* plugins: [\n */\n  plugins: [\n    \"quibo-react-native\",\n    \"a\",\n  ],\n};\n"},
      {"two.js", "module.exports = [{\n  plugins: [\n  ],\n}, {\n  plugins: [\n  ],\n}];\n", std::nullopt},
      {"inline.js", "module.exports = {\n  plugins: ['expo-router',\n  ],\n};\n", std::nullopt},
      {"named.js", "module.exports = {\n  plugins: [\n    [\"quibo-react-native\", {}],\n  ],\n};\n", std::nullopt},
      {"none.js", "module.exports = {};\n", std::nullopt},
      // The next line lies inside a comment the plugins line opens: the
      // plugin would be commented out.
      {"opened.js", "module.exports = {\n  plugins: [ /* ours\n  first */\n    'expo-router',\n  ],\n};\n", std::nullopt},
      {"closed.js", "module.exports = {\n  plugins: [ /* ours */ // first\n    'a',\n  ],\n};\n",
       "module.exports = {\n  plugins: [ /* ours */ // first\n    'quibo-react-native',\n    'a',\n  ],\n};\n"},
  };
  return cases;
}

// Removal deletes the whole line holding the plain plugin entry, including any trailing line
// comment; neighbouring lines are left untouched, so "a", keeps its comma. The line is kept when
// the plugin has options, is commented out, shares its line with other entries, or sits on a line
// that opens or closes a block comment.
const std::vector<ConfigCase>& removeCases() {
  static const std::vector<ConfigCase> cases = {
      {"comma.js", "module.exports = {\n  plugins: [\n    'quibo-react-native', // the overlay\n    'a',\n  ],\n};\n",
       "module.exports = {\n  plugins: [\n    'a',\n  ],\n};\n"},
      {"last.mjs", "export default {\n  plugins: [\n    \"a\",\n    \"quibo-react-native\"\n  ],\n};\n",
       "export default {\n  plugins: [\n    \"a\",\n  ],\n};\n"},
      // The plugin given options is passed over for a plain line further down.
      {"nested.js",
       "module.exports = [{\n  plugins: [\n    [\n\n      'quibo-react-native',\n      { x: 1 },\n    ],\n  ],\n}, {\n"
       "  plugins: [\n    'quibo-react-native',\n  ],\n}];\n",
       "module.exports = [{\n  plugins: [\n    [\n\n      'quibo-react-native',\n      { x: 1 },\n    ],\n  ],\n}, {\n"
       "  plugins: [\n  ],\n}];\n"},
      {"options.js", "module.exports = {\n  plugins: [\n    [\n      'quibo-react-native', // with options\n      {},\n    ],\n  ],\n};\n",
       std::nullopt},
      {"commented.js", "module.exports = {\n  plugins: [\n    // 'quibo-react-native',\n  ],\n};\n", std::nullopt},
      {"sameline.js", "module.exports = {\n  plugins: ['expo-router', 'quibo-react-native'],\n};\n", std::nullopt},
      // Taking out a line that opens a block comment would uncomment the rest.
      {"opener.js", "module.exports = {\n  plugins: [\n    'quibo-react-native', /* debug\n    only */\n  ],\n};\n",
       std::nullopt},
      {"closer.js", "module.exports = {\n  plugins: [\n    /* debug\n    only */ 'quibo-react-native',\n    'a',\n  ],\n};\n",
       std::nullopt},
  };
  return cases;
}

// Both single and double quotes count, even inside an entry with options. A name in a line or
// block comment does not count, and neither does a longer name or a backtick-quoted one.
TEST(ReactNativeExpoPlugin, NamesThePluginOutsideComments) {
  EXPECT_TRUE(Installer::namesPlugin("plugins: [\"quibo-react-native\"]"));
  EXPECT_TRUE(Installer::namesPlugin("plugins: [['quibo-react-native', {}]]"));
  EXPECT_FALSE(Installer::namesPlugin("// 'quibo-react-native'\n/* \"quibo-react-native\" */"));
  EXPECT_FALSE(Installer::namesPlugin("plugins: ['quibo-react-native-extra', `quibo-react-native`]"));
}

TEST(ReactNativeExpoPlugin, AddsThePluginFirst) {
  // The case name is streamed so a failure shows which table entry broke.
  for (const ConfigCase& c : addCases()) EXPECT_EQ(Installer::addExpoPlugin(c.config), c.expected) << c.name;
  // An ill-formed byte would shift the blanked copy's offsets.
  EXPECT_EQ(Installer::addExpoPlugin("x = '\xff';\n  plugins: [\n  ],\n"), std::nullopt);
}

TEST(ReactNativeExpoPlugin, RemovesThePluginLine) {
  for (const ConfigCase& c : removeCases()) EXPECT_EQ(Installer::removeExpoPlugin(c.config), c.expected) << c.name;
  // These indices tie to the table order: entry 4 is commented.js, whose plugin lies only in a
  // comment, so namesPlugin agrees there is none. Entry 3 is options.js, which does name the
  // plugin even though removal refuses it.
  EXPECT_FALSE(Installer::namesPlugin(removeCases()[4].config));
  EXPECT_TRUE(Installer::namesPlugin(removeCases()[3].config));
}

// The comparison is against whole vectors, so the order of the keys is part of what is checked,
// not just their presence.
TEST(ReactNativeExpoPlugin, InfoPlistKeys) {
  EXPECT_EQ(Installer::infoPlistStrings(),
            (std::vector<std::pair<std::string, std::string>>{
                {"NSLocalNetworkUsageDescription",
                 "QUIBO uses the local network in debug builds to send bug reports to your Mac."},
                {"NSMicrophoneUsageDescription",
                 "Lets you describe a bug out loud while debugging (debug builds only)."},
                {"NSSpeechRecognitionUsageDescription",
                 "Turns your spoken bug notes into text while debugging (debug builds only)."}}));
  EXPECT_EQ(Installer::infoPlistArrays(),
            (std::vector<std::pair<std::string, std::vector<std::string>>>{{"NSBonjourServices", {"_kestrel._tcp"}}}));
}

TEST(ReactNativeExpoPlugin, NodeAcceptsEditedConfigs) {
  std::vector<std::pair<std::string, std::string>> scripts;
  // Only cases with an expected output are collected, keyed by case name, and the test expects
  // NodeCheck to refuse none of them.
  for (const std::vector<ConfigCase>* cases : {&addCases(), &removeCases()}) {
    for (const ConfigCase& c : *cases) {
      if (c.expected) scripts.emplace_back(c.name, *c.expected);
    }
  }
  EXPECT_EQ(NodeCheck::refusals(scripts), std::vector<std::string>{});
}

}  // namespace
}  // namespace Kestrel::ReactNativeExpoPluginTests
