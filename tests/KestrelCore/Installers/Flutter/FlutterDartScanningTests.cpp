#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"

namespace Kestrel::FlutterDartScanningTests {
namespace {

using FI = FlutterInstaller;

// The mask drawn as one character per byte: c for code, "." for the rest.
std::string drawn(std::string_view text) {
  std::string out;
  for (const bool code : FI::codeMask(text)) out += code ? 'c' : '.';
  return out;
}

TEST(FlutterDartScanning, CodeMaskTellsCodeFromCommentsAndStrings) {
  const struct {
    std::string text;
    std::string mask;
  } cases[] = {
      {"a//b\nc", "c...cc"},                      // the line feed stays code
      {"a/* /* */ x */b", "c.............c"},      // block comments nest
      {"/* open", "......."},                     // unclosed runs to the end
      {"r'C:\\'x", "c.....c"},                    // raw: the backslash escapes nothing
      {"'\\''x", "....c"},                         // escaped quote does not close
      {"ar'\\''x", "cc....c"},                    // a name ending in r is no raw prefix
      {"'ab\ncd", "...ccc"},                     // one-quote literal stops at a line feed
      {"'''a\nb", "......"},                     // an unclosed triple runs to the end
      {"\"\"\"a\"b\"\"\"c", ".........c"},
      {"r\"\"\"\\\"\"\"x", "c.......c"},          // raw triple ends at the first closer
      {"\"${'x'}\"x", "........c"},              // interpolation is not code
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(drawn(c.text), c.mask) << c.text;
}

// The text of a found call, from its name to its closing parenthesis.
std::optional<std::string> call(std::string_view text, std::size_t start = 0) {
  const auto found = FI::findCall("runApp", text, start);
  // The one reading made for walking all of a file's calls finds the same.
  EXPECT_EQ(FI::DartCode(text).findCall("runApp", start), found) << text;
  if (!found) return std::nullopt;
  EXPECT_EQ(text[found->open], '(');
  return std::string(text.substr(found->name, found->close + 1 - found->name));
}

TEST(FlutterDartScanning, FindCallSkipsCommentsStringsAndDeclarations) {
  const struct {
    std::string text;
    std::optional<std::string> found;
  } cases[] = {
      {"runApp(MyApp()); // runApp(Other())", "runApp(MyApp())"},
      {"// runApp(a)\n/* a /* b */ runApp(x) */ 'runApp(y)' runApp(z);", "runApp(z)"},
      {"void runApp(Widget app) { }\nrunApp(a);", "runApp(a)"},
      {"void runApp(Widget app) => x;\nrunApp(b);", "runApp(b)"},
      {"Future runApp(Widget app) async {}\nrunApp(c);", "runApp(c)"},
      {"void runApp(Widget app);\nrunApp(d);", "runApp(d)"},
      {"Widget? runApp(Widget app);\nrunApp(e);", "runApp(e)"},
      {"List<int> runApp(x);\nrunApp(f);", "runApp(f)"},
      {"x => runApp(g);", "runApp(g)"},  // the ">" of "=>" is no return type
      {"return runApp(x);", "runApp(x)"},
      {"await runApp(x);", "runApp(x)"},
      {"(runApp(x))", "runApp(x)"},
      {"x.runApp(y); myrunApp(z);", std::nullopt},
      {"runApp  \n (x)", "runApp  \n (x)"},
      {"runApp(a(b)')'c)", "runApp(a(b)')'c)"},
      {"runApp(foo(\nrunApp(x);", std::nullopt},  // an unclosed list ends the search
      // Declarations nested in each other's parameters: the calls inside are found.
      {"void runApp(Widget runApp(runApp(x)) {}) {}", "runApp(x)"},
      {")) runApp(a)", "runApp(a)"},     // a stray ")" before opens nothing
      {"runApp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(call(c.text), c.found) << c.text;
  EXPECT_EQ(call("runApp(a); runApp(b);", 1), "runApp(b)");
}

TEST(FlutterDartScanning, WrappedVariableIsAPlainNameAssignedFromTheWrapInCode) {
  const std::string text = "final app = QuiboFlutter.wrap(MyApp());\n// other = QuiboFlutter.wrap(x)\nvar myapp = 1;";
  EXPECT_TRUE(FI::isWrappedVariable("app", text));
  EXPECT_FALSE(FI::isWrappedVariable("other", text));  // only in a comment
  EXPECT_FALSE(FI::isWrappedVariable("pp", text));     // needs a word boundary
  EXPECT_FALSE(FI::isWrappedVariable("widgets[0]", "widgets[0] = QuiboFlutter.wrap(x);"));
  EXPECT_FALSE(FI::isWrappedVariable("1a", "1a = QuiboFlutter.wrap(x);"));
}

TEST(FlutterDartScanning, WrappedVariablesOfAFileAreFoundInOneReading) {
  const struct {
    std::string text;
    std::vector<std::string> wrapped;
  } cases[] = {
      {"a = QuiboFlutter.wrap(b = QuiboFlutter.wrap(c));", {"a", "b"}},
      {"app /* set */ =\n  // here\n  QuiboFlutter.wrap(x);", {"app"}},  // comments read as spaces
      {"s.app = QuiboFlutter.wrap(x);", {"app"}},
      {"app == QuiboFlutter.wrap(x); b=='QuiboFlutter.wrap(';", {}},
      {"x1app = QuiboFlutter.wrap(x);", {"x1app"}},
      {"runApp(app);\nfinal app = QuiboFlutter.wrap(A());", {"app"}},  // assigned after its use
      // Word boundaries as the pattern reads them: a letter before the name
      // joins it; a combining mark takes the boundary of what precedes it.
      {"\xC3\xA9" "app = QuiboFlutter.wrap(x);", {}},
      {"x\xCC\x81" "app = QuiboFlutter.wrap(x);", {}},
      {" \xCC\x81" "app = QuiboFlutter.wrap(x);", {"app"}},
      {"app\xC2\xA0= QuiboFlutter.wrap(x);", {"app"}},  // a no-break space is white space
      {"app\xC3\xA9= QuiboFlutter.wrap(x);", {}},
  };
  for (const auto& c : cases) {
    const FI::DartCode code(c.text);
    for (const std::string name : {"a", "b", "c", "app", "x", "x1app"}) {
      const bool wrapped = std::find(c.wrapped.begin(), c.wrapped.end(), name) != c.wrapped.end();
      EXPECT_EQ(code.isWrappedVariable(name), wrapped) << c.text << " / " << name;
      EXPECT_EQ(FI::isWrappedVariable(name, c.text), wrapped) << c.text << " / " << name;
    }
  }
}

TEST(FlutterDartScanning, AddingImportGoesAfterTheLastDirective) {
  const std::string line = "import 'q.dart';";
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {"import 'a.dart';\nexport 'b.dart';\n\nvoid main() {}\n",
       "import 'a.dart';\nexport 'b.dart';\nimport 'q.dart';\n\nvoid main() {}\n"},
      {"import 'a.dart'", "import 'a.dart'\nimport 'q.dart';\n"},  // no final line feed
      {"import 'a.dart'\n  show x;\nvoid f() {}", "import 'a.dart'\n  show x;\nimport 'q.dart';\nvoid f() {}"},
      {"void main() {}\n", "import 'q.dart';\n\nvoid main() {}\n"},
      {"\nvoid main() {}\n", "import 'q.dart';\n\nvoid main() {}\n"},
      {"/*\nimport 'x.dart';\n*/\nvoid f() {}", "import 'q.dart';\n\n/*\nimport 'x.dart';\n*/\nvoid f() {}"},
      {"  import 'x.dart';\n", "import 'q.dart';\n\n  import 'x.dart';\n"},  // indented: no directive
      {"", "import 'q.dart';\n\n"},
      {"import 'a.dart'; // why\nvoid f() {}", "import 'a.dart'; // why\nimport 'q.dart';\nvoid f() {}"},
      // Code after the directive on its last line: the line goes before it.
      {"import 'a.dart'; void main() {\n  runApp(A());\n}\n",
       "import 'q.dart';\nimport 'a.dart'; void main() {\n  runApp(A());\n}\n"},
      {"import 'a.dart';\nimport 'b.dart'; /* runs\non */\nvoid f() {}",
       "import 'a.dart';\nimport 'q.dart';\nimport 'b.dart'; /* runs\non */\nvoid f() {}"},
  };
  for (const auto& c : cases) EXPECT_EQ(FI::addingImport(line, c.text), c.expected) << c.text;
}

TEST(FlutterDartScanning, TheAddedImportLeavesEveryCallAsTheWrapSawIt) {
  // "foo runApp(c);" reads as a bodiless declaration; an import line put
  // between "foo" and it would turn it into a call left unwrapped.
  const std::string text = "runApp(a);\nimport 'b.dart'; foo\nrunApp(c);\n";
  const FI::WrapResult wrapped = FI::wrapMain(text);
  ASSERT_TRUE(wrapped.changed);
  EXPECT_EQ(wrapped.source, "runApp(QuiboFlutter.wrap(a));\n" + std::string(FI::importLine) +
                                "\nimport 'b.dart'; foo\nrunApp(c);\n");
  EXPECT_FALSE(FI::hasUnwrappedRunApp(wrapped.source));
  EXPECT_EQ(FI::unwrapMain(wrapped.source).source, text);
}

}  // namespace
}  // namespace Kestrel::FlutterDartScanningTests
