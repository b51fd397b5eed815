/*
 * Tests how the React Native installer handles the app entry. It finds the entry file from
 * package.json and the files present, rewrites the "main" value in package.json text, and writes
 * and reads back a wrapper that loads the helper before a module. It also places or removes the
 * helper's import line in a source file. Every edit works on raw text and is checked to round
 * trip, and the last test hands the generated scripts and package files to Node.js through
 * NodeCheck::refusals.
 */
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "KestrelCore/Installers/ReactNative/NodeCheck.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

namespace Kestrel::ReactNativeEntryTests {
namespace {

using Installer = ReactNativeInstaller;
// The exact line injectAutoImport inserts, which withLine wraps with the text expected around it.
constexpr std::string_view line = Installer::importLine;

std::string withLine(std::string_view before, std::string_view after) {
  return std::string(before) + std::string(line) + std::string(after);
}

TEST(ReactNativeEntry, FindsTheEntryFile) {
  struct Case {
    nlohmann::json main;  // null: no "main"
    std::set<std::string> files;
    std::optional<std::string> expected;
  };
  // With no usable main (absent, not a string, or empty), index files win over App files and the
  // root wins over src. A main that names a file is taken as is; otherwise a source extension is
  // swapped or added, with .ts tried before .js.
  const Case cases[] = {
      {nullptr, {"App.tsx", "index.js"}, "index.js"},
      {nullptr, {"App.tsx", "src/App.tsx"}, "App.tsx"},
      {nullptr, {"src/App.jsx"}, "src/App.jsx"},
      {nullptr, {}, std::nullopt},
      {42, {"index.ts"}, "index.ts"},
      {"", {"index.ts"}, "index.ts"},
      {"index.js", {"index.tsx"}, "index.tsx"},
      {"index.js", {"index.js", "index.tsx"}, "index.js"},
      {"lib/start", {"lib/start.ts", "lib/start.js"}, "lib/start.ts"},
      {"main.mjs", {"main.mjs.tsx"}, "main.mjs.tsx"},
      // A "main" naming no file does not fall back to index or App.
      {"index.js", {"App.tsx"}, std::nullopt},
      {" index.js", {"index.js"}, std::nullopt},
      {"node_modules/expo/AppEntry.js", {"App.tsx"}, "App.tsx"},
      {"expo-router/entry", {"src/app/_layout.js", "app/index.tsx"}, "src/app/_layout.js"},
      {"expo-router/entry", {"app/_layout.jsx", "src/app/_layout.tsx"}, "app/_layout.jsx"},
      {"expo-router/entry", {}, "app/_layout.tsx"},
      // Paths reaching outside the project name no file.
      {"../shared/index.js", {"../shared/index.js"}, std::nullopt},
      {"a/../../index.js", {"a/../../index.js", "a/../../index.tsx"}, std::nullopt},
      {"/etc/index.js", {"/etc/index.js"}, std::nullopt},
      {"..", {"...tsx"}, std::nullopt},
      {"src/../index.js", {"src/../index.js"}, "src/../index.js"},
  };
  for (const Case& c : cases) {
    nlohmann::json package = nlohmann::json::object();
    if (!c.main.is_null()) package["main"] = c.main;
    // exists answers only from the case's file set, so no disk is read.
    const auto exists = [&c](const std::string& path) { return c.files.contains(path); };
    // Expo's AppEntry falls back to App.tsx. For expo-router/entry, src/app/_layout is tried
    // before app/_layout, and app/_layout.tsx is named when neither exists. Absolute paths and
    // paths that climb out of the project give nothing, while src/../index.js stays inside and is
    // kept.
    EXPECT_EQ(Installer::findEntry(package, exists), c.expected) << package.dump();
  }
}

TEST(ReactNativeEntry, PackageEntryIsATrimmedRouterMain) {
  // The wrapper is named index.js unless that file already exists, and quibo-entry.js otherwise.
  EXPECT_EQ(Installer::wrapperFileName([](const std::string&) { return false; }), "index.js");
  EXPECT_EQ(Installer::wrapperFileName([](const std::string& path) { return path == "index.js"; }), "quibo-entry.js");
  // Only the router main comes back, trimmed of its space and tab. A file main, a number or a
  // missing main gives nullopt.
  EXPECT_EQ(Installer::packageEntry({{"main", " expo-router/entry\t"}}), "expo-router/entry");
  EXPECT_EQ(Installer::packageEntry({{"main", "index.js"}}), std::nullopt);
  EXPECT_EQ(Installer::packageEntry({{"main", 1}}), std::nullopt);
  EXPECT_EQ(Installer::packageEntry(nlohmann::json::object()), std::nullopt);
}

// One settingMain case: the package.json text, the old and new values, and the expected text, or
// nullopt when nothing matched.
struct MainCase {
  std::string text;
  std::string from;
  std::string to;
  std::optional<std::string> expected;
};

// Shared with the Node test, which parses each expected text as JSON.
const std::vector<MainCase>& mainCases() {
  static const std::vector<MainCase> cases = {
      {"{\n  \"main\": \"expo-router/entry\",\n  \"name\": \"a\"\n}\n", "expo-router/entry", "index.js",
       "{\n  \"main\": \"index.js\",\n  \"name\": \"a\"\n}\n"},
      {"{\"main\"  :\n\t\"expo-router/entry\"}", "expo-router/entry", "index.js", "{\"main\"  :\n\t\"index.js\"}"},
      {"{\"main\": \"x\", \"exports\": {\"main\": \"x\", \"other\": \"x\"}}", "x", "y",
       "{\"main\": \"y\", \"exports\": {\"main\": \"y\", \"other\": \"x\"}}"},
      {"{\"main\": \"index.js\"}", "expo-router/entry", "index.js", std::nullopt},
      {"{\"main\": \" expo-router/entry \"}", "expo-router/entry", "index.js", std::nullopt},
      {"{\"main\": \"expo-router/entry2\"}", "expo-router/entry", "index.js", std::nullopt},
      {"{\"Main\": \"x\"}", "x", "y", std::nullopt},
      // Values are JSON string contents: the old one is found escaped and
      // the new one written escaped, so nothing a wrapper says can break the
      // file.
      {"{\"main\": \"quibo-entry.js\"}", "quibo-entry.js", "a\"b\\c\n\u0001é",
       "{\"main\": \"a\\\"b\\\\c\\n\\u0001é\"}"},
      {"{\"main\": \"a\\\"b\"}", "a\"b", "index.js", "{\"main\": \"index.js\"}"},
      {"{\"main\": \"x\", \"y\": 1}", "x", "\", \"scripts\": {\"postinstall\": \"rm -rf ~\"}, \"z\": \"",
       "{\"main\": \"\\\", \\\"scripts\\\": {\\\"postinstall\\\": \\\"rm -rf ~\\\"}, \\\"z\\\": \\\"\", \"y\": 1}"},
      // Regular-expression characters in the old value are plain text.
      {"{\"main\": \"a.js\"}", "a+js", "b", std::nullopt},
      {"{\"main\": \"(a)*.js\"}", "(a)*.js", "b", "{\"main\": \"b\"}"},
      // A "main" key inside a value the first match replaced is not sought.
      {"{\"main\": \"\\\"main\\\": \\\"x\\\"\"}", "\"main\": \"x\"", "z", "{\"main\": \"z\"}"},
  };
  return cases;
}

TEST(ReactNativeEntry, SettingMain) {
  for (const MainCase& c : mainCases()) {
    // The key and the whole value must match exactly, and the spacing around the colon is kept.
    // Every "main" key holding the old value is rewritten, nested ones included, as the exports
    // case shows.
    EXPECT_EQ(Installer::settingMain(c.text, c.from, c.to), c.expected) << c.text;
  }
}

const std::vector<std::string>& wrappedModules() {
  static const std::vector<std::string> modules = {"expo-router/entry", "./src/main.js", "@scope/pkg/entry",
                                                   "ünïcode/entry", "a b"};
  return modules;
}

TEST(ReactNativeEntry, WrapperTextAndItsReadBack) {
  // The wrapper is two comment lines, a require of the helper that runs only under __DEV__, and a
  // require of the wrapped module.
  EXPECT_EQ(Installer::wrapperSource("expo-router/entry"),
            "// Added by QUIBO: its helper loads first, in Debug builds only, so it can wrap the app's root before "
            "expo-router/entry\n"
            "// starts the app. Removing QUIBO from the app (QUIBO's settings, or npx quibo-react-native undo) puts "
            "\"main\" back.\n"
            "if (__DEV__) require('quibo-react-native/auto');\n"
            "require('expo-router/entry');\n");
  for (const std::string& module : wrappedModules()) {
    const std::optional<std::string> wrapper = Installer::wrapperSource(module);
    ASSERT_TRUE(wrapper) << module;
    EXPECT_EQ(Installer::wrappedModule(*wrapper), module);
  }
  // Names that would end the string or the comment early give no wrapper.
  for (const char* bad : {"a'b", "a\"b", "a\\b", "a\rb", "a\nb", "a\u2028b", "a\u2029b"}) {
    EXPECT_EQ(Installer::wrapperSource(bad), std::nullopt) << bad;
  }
  // Reading back needs the marker comment before the require lines and takes the module from the
  // last require, trailing spaces allowed. A text whose only require is the helper gives nothing.
  EXPECT_EQ(Installer::wrappedModule("require('x');\n// quibo-react-native/auto\n"), std::nullopt);
  EXPECT_EQ(Installer::wrappedModule("// Added by QUIBO\nrequire('quibo-react-native/auto') \n"), std::nullopt);
  EXPECT_EQ(Installer::wrappedModule("// Added by QUIBO quibo-react-native/auto\n  require('x');\nrequire('y');  \n"),
            "y");
}

struct InjectCase {
  std::string name;
  std::string text;
  std::string expected;
};

// Each case feeds the placement test, the removal round trip and the Node parse check.
const std::vector<InjectCase>& injectCases() {
  // The line goes after any shebang, leading comments, blank lines and directives, before the
  // first statement. An empty file first gets a line break, and an unclosed block comment puts the
  // line at the very end.
  static const std::vector<InjectCase> cases = {
      {"header.js",
       "#!/usr/bin/env node\n/*\n * Header\n */\n\n'use strict';\nimport {a} from 'a';\nexport default a;\n",
       withLine("#!/usr/bin/env node\n/*\n * Header\n */\n\n'use strict';\n",
                "\nimport {a} from 'a';\nexport default a;\n")},
      {"oneline.js", "/* one line */\nconst a = 1;\n", withLine("/* one line */\n", "\nconst a = 1;\n")},
      {"directives.mjs", "\"use client\"\n'use server';\n// note\nexport const a = 1;\n",
       withLine("\"use client\"\n'use server';\n// note\n", "\nexport const a = 1;\n")},
      {"first.js", "import 'x';\n", withLine("", "\nimport 'x';\n")},
      {"empty.js", "", withLine("\n", "")},
      {"comment.js", "// only a comment\n", withLine("// only a comment\n\n", "")},
      {"open.js", "/* never closed\nconst a = 1;", withLine("/* never closed\nconst a = 1;\n", "")},
      {"doc.js", "/**\n * Doc */\n\t \u00a0\nrequire('./app');\n", withLine("/**\n * Doc */\n\t \u00a0\n", "\nrequire('./app');\n")},
      {"strict-like.js", "'use strict' + x;\n", withLine("", "\n'use strict' + x;\n")},
  };
  return cases;
}

TEST(ReactNativeEntry, PlacesTheRequireLine) {
  for (const InjectCase& c : injectCases()) {
    // Edited pairs a changed flag with the text, and every case here inserts.
    EXPECT_EQ(Installer::injectAutoImport(c.text), (Installer::Edited{true, c.expected})) << c.name;
  }
  // The marker anywhere, even in a comment, leaves the file alone.
  for (const char* loaded : {"// require('quibo-react-native/auto')\nimport 'x';\n", "import 'quibo-react-native/auto';"}) {
    // changed is false and the text comes back exactly as given.
    EXPECT_EQ(Installer::injectAutoImport(loaded), (Installer::Edited{false, loaded}));
  }
}

TEST(ReactNativeEntry, RemovesEveryRequireLine) {
  EXPECT_EQ(Installer::removeAutoImport(withLine("", "\nimport 'x';\n" + std::string(line) + "\n")),
            (Installer::Edited{true, "import 'x';\n"}));
  // The whole line holding the marker goes, other statements on it included, together with its
  // line break.
  EXPECT_EQ(Installer::removeAutoImport("a(); import 'quibo-react-native/auto'; b();\nc();"),
            (Installer::Edited{true, "c();"}));
  EXPECT_EQ(Installer::removeAutoImport(line), (Installer::Edited{true, ""}));
  EXPECT_EQ(Installer::removeAutoImport("import 'x';\n"), (Installer::Edited{false, "import 'x';\n"}));
  // Placing and removing gives the file back.
  for (const InjectCase& c : injectCases()) {
    // Removal also takes the blank line that injection added, so each original text comes back
    // exactly.
    EXPECT_EQ(Installer::removeAutoImport(c.expected).text, c.text) << c.name;
  }
}

TEST(ReactNativeEntry, NodeAcceptsWrappersEntriesAndPackageFiles) {
  std::vector<std::pair<std::string, std::string>> scripts;
  // Every wrapper is written as wrapper.js, and refusals prefixes each name with its index so the
  // files do not overwrite each other.
  for (const std::string& module : wrappedModules()) scripts.emplace_back("wrapper.js", *Installer::wrapperSource(module));
  for (const InjectCase& c : injectCases()) {
    // open.js is left out because its line sits inside a block comment that never closes, which
    // Node would refuse to parse.
    if (c.name != "open.js") scripts.emplace_back(c.name, c.expected);
  }
  EXPECT_EQ(NodeCheck::refusals(scripts), std::vector<std::string>{});
  std::vector<std::pair<std::string, std::string>> packages;
  for (const MainCase& c : mainCases()) {
    if (c.expected) packages.emplace_back("package.json", *c.expected);
  }
  // true makes refusals read each file with JSON.parse instead of node --check.
  EXPECT_EQ(NodeCheck::refusals(packages, true), std::vector<std::string>{});
}

}  // namespace
}  // namespace Kestrel::ReactNativeEntryTests
