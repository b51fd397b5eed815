/*
 * Tests the Flutter installer in four areas: adding the quibo_flutter package to a pubspec's
 * dev_dependencies, wrapping each runApp argument in QuiboFlutter.wrap, finding the entry files,
 * and taking both out again. Plan takes the pubspec text and the entry files and returns an
 * InstallPlan holding file changes, summary lines, notes, a flutter pub get command and a record.
 * The record's markers later tell uninstallPlan which sections it created. Pubspec output is
 * checked by reading it back with yaml-cpp. An install followed by a removal through
 * MemoryFileSystem must restore both files byte for byte. Some tests also put time bounds on long
 * or deeply nested input.
 */
#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <chrono>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Flutter/FlutterPubspecText.hpp"
#include "TestSupport/JSONTesting.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::FlutterInstallerTests {
namespace {

using FI = FlutterInstaller;
using Source = FlutterPackageSource;

// Copied into std::string so the expected texts below can be built with +.
const std::string importLine(FI::importLine);
const std::string gitURL(Source::packageURL);

// With no source given, the installer writes a git entry at ref v0.1.8; the installer() calls in
// the first test depend on that default.
FI installer(std::optional<Source> source = std::nullopt) { return FI("0.1.8", std::move(source)); }

// The pubspec as a YAML reader sees it: the package's entry must name the
// source, and nothing else may have appeared.
void expectReadsBack(const std::string& pubspec, const Source& source, const std::string& version) {
  // Prints the whole pubspec beside any failure below.
  SCOPED_TRACE(pubspec);
  YAML::Node root;
  // In this void helper the ASSERT returns at once if the text isn't valid YAML, so the lookups
  // below never run on a bad node.
  ASSERT_NO_THROW(root = YAML::Load(pubspec));
  const YAML::Node entry = root["dev_dependencies"]["quibo_flutter"];
  ASSERT_TRUE(entry.IsDefined());
  // A source value that leaked out of its line could create a top-level key; this one stands for
  // any such key.
  EXPECT_FALSE(root["dependency_overrides"].IsDefined());
  if (const auto* git = std::get_if<Source::Git>(&source.value)) {
    EXPECT_EQ(entry["git"]["url"].as<std::string>(), git->url);
    if (git->ref) {
      EXPECT_EQ(entry["git"]["ref"].as<std::string>(), *git->ref);
    }
    // Fails both when a ref is given but not written, and when a ref is written though none was
    // given.
    EXPECT_FALSE(git->ref.has_value() != entry["git"]["ref"].IsDefined());
  } else if (const auto* path = std::get_if<Source::Path>(&source.value)) {
    EXPECT_EQ(entry["path"].as<std::string>(), path->folder);
  } else if (const auto* hostedAt = std::get_if<Source::HostedAt>(&source.value)) {
    EXPECT_EQ(entry["hosted"].as<std::string>(), hostedAt->url);
    // A custom host puts the version beside the hosted key; the plain hosted form further down is
    // the bare "^0.1.8" scalar.
    EXPECT_EQ(entry["version"].as<std::string>(), "^" + version);
  } else {
    EXPECT_EQ(entry.as<std::string>(), "^" + version);
  }
}

// Holds a comment line and a blank line after the last dev dependency, so the insertion point has
// to fall before them.
const std::string appPubspec =
    "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n\ndev_dependencies:\n  flutter_test:\n    sdk: flutter\n"
    "  # tools below\n\nflutter:\n  uses-material-design: true\n";

TEST(FlutterInstaller, PubspecEditsKeepTheTextAroundThem) {
  // The default git entry at the two-space indent most cases use; the third case shows a deeper
  // first member moving every line over.
  const std::string gitLines = "  quibo_flutter:\n    git:\n      url: " + gitURL + "\n      ref: v0.1.8\n";
  // Each case gives a pubspec and the text expected after the plan. The flag "created" marks cases
  // where the installer writes the dev_dependencies header itself. A new section goes right before
  // a top-level flutter: key, followed by a blank line. Without that key it is appended after one
  // blank line, and a file with no final line feed still has none afterwards. A package already
  // listed under any section, even after a blank line, leaves the file alone.
  const struct {
    std::string name;
    std::string pubspec;
    std::optional<std::string> expected;  // none: left unchanged
    bool created = false;
  } cases[] = {
      {"after the last member, before a comment", appPubspec,
       "name: app\ndependencies:\n  flutter:\n    sdk: flutter\n\ndev_dependencies:\n  flutter_test:\n    sdk: "
       "flutter\n" + gitLines + "  # tools below\n\nflutter:\n  uses-material-design: true\n"},
      {"a header with a comment and no member", "dev_dependencies: # tools\nflutter:\n  x: 1\n",
       "dev_dependencies: # tools\n" + gitLines + "flutter:\n  x: 1\n"},
      {"the first member sets the indentation", "dev_dependencies:\n    lints: any\nflutter:\n",
       "dev_dependencies:\n    lints: any\n    quibo_flutter:\n      git:\n        url: " + gitURL +
           "\n        ref: v0.1.8\nflutter:\n"},
      {"a new section before flutter:", "name: app\ndependencies:\n  flutter:\n    sdk: flutter\nflutter: # ui\n  a: 1\n",
       "name: app\ndependencies:\n  flutter:\n    sdk: flutter\ndev_dependencies:\n" + gitLines + "\nflutter: # ui\n  a: 1\n",
       true},
      {"appended without a final line feed", "name: app\nenvironment:\n  sdk: flutter",
       "name: app\nenvironment:\n  sdk: flutter\n\ndev_dependencies:\n" + gitLines.substr(0, gitLines.size() - 1),
       true},
      {"appended after a blank last line", "environment:\n  sdk: flutter\n\n",
       "environment:\n  sdk: flutter\n\ndev_dependencies:\n" + gitLines, true},
      {"already under dependencies", "dependencies:\n  flutter:\n    sdk: flutter\n  quibo_flutter: any\n", std::nullopt},
      {"present across an empty line", "flutter:\n\nquibo_flutter: any\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No entry files are passed, so the pubspec is the only change and no wrap marker shows up.
    const InstallPlan plan = installer().plan("pubspec.yaml", c.pubspec, {});
    if (!c.expected) {
      EXPECT_TRUE(plan.changes.empty());
      EXPECT_TRUE(plan.commands.empty());
      continue;
    }
    ASSERT_EQ(plan.changes.size(), 1u);
    EXPECT_EQ(plan.changes[0].after, c.expected);
    // Only a changed pubspec brings the pub get command; the unchanged cases above expect none.
    EXPECT_EQ(plan.commands, (std::vector<InstallPlan::Command>{{"flutter", "pub", "get"}}));
    ASSERT_TRUE(plan.record);
    // Exactly one marker, created:dev_dependencies, when the header was written; an existing
    // section adds none.
    EXPECT_EQ(plan.record->markers.size(), c.created ? 1u : 0u);
    expectReadsBack(*plan.changes[0].after, installer().source(), "0.1.8");
  }
}

TEST(FlutterInstaller, EverySourceFormReadsBackAsWrittenAndLabelled) {
  // Each source form with the lines it should write and the label used in the summary. Values a
  // YAML reader would misread are written double-quoted. These include a leading space, an empty
  // string, " #" which opens a comment, a leading "*", and the word null. Backslashes and quotes
  // inside are escaped. The label shows the raw value either way.
  const struct {
    Source source;
    std::vector<std::string> lines;
    std::string label;
  } cases[] = {
      {Source::hosted(), {"  quibo_flutter: ^0.1.8"}, "pub.dev, ^0.1.8"},
      {Source::hostedAt("https://pub.example.com"),
       {"  quibo_flutter:", "    hosted: https://pub.example.com", "    version: ^0.1.8"},
       "https://pub.example.com, ^0.1.8"},
      {Source::path("../quibo_flutter"), {"  quibo_flutter:", "    path: ../quibo_flutter"}, "from ../quibo_flutter"},
      {Source::git("git@host:o/r.git"), {"  quibo_flutter:", "    git:", "      url: git@host:o/r.git"},
       "from git@host:o/r.git"},
      {Source::git("https://h/r.git", "main"),
       {"  quibo_flutter:", "    git:", "      url: https://h/r.git", "      ref: main"},
       "from https://h/r.git at main"},
      // Values a YAML reader would take apart are written double-quoted.
      {Source::path(" ../x"), {"  quibo_flutter:", "    path: \" ../x\""}, "from  ../x"},
      {Source::git("", "main"), {"  quibo_flutter:", "    git:", "      url: \"\"", "      ref: main"},
       "from  at main"},
      {Source::git("u", "a #b"), {"  quibo_flutter:", "    git:", "      url: u", "      ref: \"a #b\""},
       "from u at a #b"},
      {Source::path("C:\\x: \"y\""), {"  quibo_flutter:", "    path: \"C:\\\\x: \\\"y\\\"\""}, "from C:\\x: \"y\""},
      {Source::path("*x"), {"  quibo_flutter:", "    path: \"*x\""}, "from *x"},
      {Source::git("null"), {"  quibo_flutter:", "    git:", "      url: \"null\""}, "from null"},
  };
  for (const auto& c : cases) {
    const FI fi = installer(c.source);
    SCOPED_TRACE(c.label);
    // The entry at a two-space indent; the keys nested inside it add two spaces per level.
    EXPECT_EQ(fi.pubspecEntry("  "), c.lines);
    EXPECT_EQ(fi.sourceLabel(), c.label);
    const InstallPlan plan = fi.plan("app/pubspec.yaml", appPubspec, {});
    ASSERT_EQ(plan.changes.size(), 1u);
    // The summary names the pubspec path as given, not just its file name.
    EXPECT_EQ(plan.summary.front(), "app/pubspec.yaml: adds quibo_flutter to dev_dependencies (" + c.label + ").");
    expectReadsBack(*plan.changes[0].after, c.source, "0.1.8");
  }
}

TEST(FlutterInstaller, AHostSourceWithALineBreakAddsNoKey) {
  // One value with a line break, a would-be top-level key, a tab and a comment sign.
  const std::string hostile = "https://h/r.git\ndependency_overrides:\n  flutter: any\n\t#";
  // The same value is tried in all three forms that write a free-text field.
  for (const Source& source : {Source::git(hostile, hostile), Source::path(hostile), Source::hostedAt(hostile)}) {
    const InstallPlan plan = installer(source).plan("pubspec.yaml", appPubspec, {});
    ASSERT_EQ(plan.changes.size(), 1u);
    // The line break must come out escaped inside quotes, so no line of the output starts with the
    // injected key.
    EXPECT_EQ(plan.changes[0].after->find("\ndependency_overrides:"), std::string::npos);
    expectReadsBack(*plan.changes[0].after, source, "0.1.8");
  }
  // Control characters beyond the line feed are escaped too.
  const Source odd = Source::path(std::string("a\x01\x7f\xc2\x85") + "\xe2\x80\xa8" + "b");
  // The [0] is safe only because each plan above has made exactly one change for this pubspec.
  expectReadsBack(*installer(odd).plan("pubspec.yaml", appPubspec, {}).changes[0].after, odd, "0.1.8");
}

TEST(FlutterInstaller, WrapsEveryRunAppArgumentOnce) {
  const std::string wrapNote = "runApp() has no argument to wrap.";
  // Each case gives a Dart text, whether it changes, the expected text and the reason given when
  // nothing could be done. The import line goes on the line after the last existing import. Inner
  // spaces such as "( a )" are kept inside the wrap. An argument that is already a wrapped name,
  // written with any spacing, counts as wrapped. A runApp with no argument, or one only inside a
  // comment, changes nothing and gives a reason.
  const struct {
    std::string text;
    bool changed;
    std::string source;  // when changed
    std::optional<std::string> reason;
  } cases[] = {
      {"import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(MyApp());\n}\n", true,
       "import 'package:flutter/material.dart';\n" + importLine +
           "\n\nvoid main() {\n  runApp(QuiboFlutter.wrap(MyApp()));\n}\n"},
      // Both calls, the second found after the first one's grown text.
      {"import 'a.dart';\nvoid main() { if (x) runApp(A()); else runApp(B()); }", true,
       "import 'a.dart';\n" + importLine +
           "\nvoid main() { if (x) runApp(QuiboFlutter.wrap(A())); else runApp(QuiboFlutter.wrap(B())); }"},
      // An import of the package in any form is enough.
      {"import \"package:quibo_flutter/quibo_flutter.dart\";\nvoid main() => runApp( a );", true,
       "import \"package:quibo_flutter/quibo_flutter.dart\";\nvoid main() => runApp(QuiboFlutter.wrap( a ));"},
      // Every call judged by the text as it was: the wrapped name passes,
      // the others are wrapped, however many calls stand before them.
      {"import 'a.dart';\nfinal a = QuiboFlutter.wrap(A());\nf() { runApp(a); runApp(b); runApp( a\n); runApp(c(a)); }",
       true,
       "import 'a.dart';\n" + importLine +
           "\nfinal a = QuiboFlutter.wrap(A());\nf() { runApp(a); runApp(QuiboFlutter.wrap(b)); runApp( a\n); "
           "runApp(QuiboFlutter.wrap(c(a))); }"},
      {"void main() => runApp(QuiboFlutter.wrap(MyApp()));", false, "", std::nullopt},
      {"final app = QuiboFlutter.wrap(MyApp());\nvoid main() => runApp(app);", false, "", std::nullopt},
      {"void main() => runApp( );", false, "", wrapNote},
      {"void main() { runApp(); runApp(QuiboFlutter.wrap(A())); }", false, "", wrapNote},
      {"void main() { /* runApp(A()) */ }", false, "", "has no runApp(...) call to wrap."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const FI::WrapResult result = FI::wrapMain(c.text);
    EXPECT_EQ(result.changed, c.changed);
    // An unchanged result hands back the input text exactly.
    EXPECT_EQ(result.source, c.changed ? c.source : c.text);
    EXPECT_EQ(result.reason, c.reason);
    if (c.changed) {
      // Wrapping is idempotent: a second pass over the result finds nothing left to do.
      EXPECT_FALSE(FI::wrapMain(result.source).changed);
      // hasUnwrappedRunApp must agree with wrapMain, returning false on the wrapped text and true
      // on the original.
      EXPECT_FALSE(FI::hasUnwrappedRunApp(result.source));
      EXPECT_TRUE(FI::hasUnwrappedRunApp(c.text));
    }
  }
}

TEST(FlutterInstaller, UnwrapTakesOutEveryOneArgumentWrap) {
  const std::string twoArguments = "QuiboFlutter.wrap(...) has more than one argument, so it was left in place.";
  // Each case gives a Dart text, the expected result, and the note for a wrap left in place. Only
  // a one-argument wrap is taken out; a trailing comma still counts as one argument. The import
  // line is removed only in the exact form the installer writes, and only when no wrap is kept.
  // Mentions inside comments and strings are left alone.
  const struct {
    std::string text;
    std::string source;
    std::optional<std::string> kept;
  } cases[] = {
      {"import 'a.dart';\n" + importLine + "\nvoid main() => runApp(QuiboFlutter.wrap(MyApp()));\n",
       "import 'a.dart';\nvoid main() => runApp(MyApp());\n"},
      {"runApp(QuiboFlutter.wrap(QuiboFlutter.wrap(MyApp())));", "runApp(MyApp());"},
      {"runApp(QuiboFlutter.wrap(MyApp(),));", "runApp(MyApp(),);"},  // a trailing comma is one argument
      {"runApp(QuiboFlutter.wrap(f(a, b), ));", "runApp(f(a, b), );"},
      {importLine + "\nrunApp(QuiboFlutter.wrap(MyApp(), enabled: true));",
       importLine + "\nrunApp(QuiboFlutter.wrap(MyApp(), enabled: true));", twoArguments},
      // One goes, one stays: the import stays with it.
      {importLine + "\na(QuiboFlutter.wrap(A())); b(QuiboFlutter.wrap(B(), 1));",
       importLine + "\na(A()); b(QuiboFlutter.wrap(B(), 1));", twoArguments},
      {"// QuiboFlutter.wrap(x)\nvar s = 'QuiboFlutter.wrap(y)';", "// QuiboFlutter.wrap(x)\nvar s = 'QuiboFlutter.wrap(y)';"},
      // An import in another form is not ours to take out.
      {"import 'package:quibo_flutter/quibo_flutter.dart';\nrunApp(QuiboFlutter.wrap(A()));",
       "import 'package:quibo_flutter/quibo_flutter.dart';\nrunApp(A());"},
      // The search goes on after a wrap that stays, past the one in it.
      {"QuiboFlutter.wrap(QuiboFlutter.wrap(a), b);", "QuiboFlutter.wrap(QuiboFlutter.wrap(a), b);", twoArguments},
      // Depth counts brackets of every kind: after "]" the comma in f(...) is at the argument's own.
      {"QuiboFlutter.wrap(f(],[) x);", "QuiboFlutter.wrap(f(],[) x);", twoArguments},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const FI::UnwrapResult result = FI::unwrapMain(c.text);
    EXPECT_EQ(result.source, c.source);
    // changed is checked against the texts themselves, so a case that changes nothing must also
    // say unchanged.
    EXPECT_EQ(result.changed, c.source != c.text);
    EXPECT_EQ(result.kept, c.kept);
  }
}

TEST(FlutterInstaller, EachUnwrapReadsTheTextThePreviousOneLeft) {
  // Each removal drops "QuiboFlutter.wrap(" and its matching ")", and the next search reads the
  // text those removals left behind. The gaps they close can therefore open comments, strings, raw
  // prefixes or new wrap names, and each case pins one of these outcomes.
  const struct {
    std::string text;
    std::string source;
  } cases[] = {
      // Many wraps in one file, one of them nested.
      {"a(QuiboFlutter.wrap(A())); b(QuiboFlutter.wrap(QuiboFlutter.wrap(B()))); c(QuiboFlutter.wrap(C()));",
       "a(A()); b(B()); c(C());"},
      // A comment opens where the wrap stood: the next wrap on the line is in it.
      {"a/QuiboFlutter.wrap(/x/) QuiboFlutter.wrap(c)\nf(QuiboFlutter.wrap(d));", "a//x/ QuiboFlutter.wrap(c)\nf(d);"},
      // So does a string: two quotes and a third make a triple-quoted one.
      {"f(''QuiboFlutter.wrap('x')); QuiboFlutter.wrap(e);", "f('''x'); QuiboFlutter.wrap(e);"},
      // Once the first wrap goes, "a" makes the second a bodiless declaration.
      {"QuiboFlutter.wrap(a) QuiboFlutter.wrap(b);", "a QuiboFlutter.wrap(b);"},
      // A wrap name forms where the closing parenthesis stood.
      {"QuiboFlutter.wrap(QuiboFlutter.wr)ap(x));", "x);"},
      {"QuiboFlutter.wrap(r)'\\'x';", "r'\\'x';"},  // a raw prefix meets its quote
      // A string ended where the taken-out ")" stood; "_" then makes the
      // second a bodiless declaration.
      {"QuiboFlutter.wrap(_'x')QuiboFlutter.wrap(a);", "_'x'QuiboFlutter.wrap(a);"},
      // Nested wraps, their closing parentheses apart.
      {"runApp(QuiboFlutter.wrap(QuiboFlutter.wrap(QuiboFlutter.wrap(x),) /* c */,));", "runApp(x, /* c */,);"},
      // The outer wrap's removal opens a comment that holds the inner one.
      {"/QuiboFlutter.wrap(*QuiboFlutter.wrap(a)*/ QuiboFlutter.wrap(b));", "/*QuiboFlutter.wrap(a)*/ b;"},
      // Each ")" taken out opens a comment one level deeper: two "*/" close it.
      {"f(QuiboFlutter.wrap(QuiboFlutter.wrap(x/)*/)*/ y */ z */ QuiboFlutter.wrap(w));", "f(x/*/*/ y */ z */ w);"},
      // The quotes left meet into a triple-quoted string that holds the last wrap.
      {"f(QuiboFlutter.wrap(QuiboFlutter.wrap(x'')'')''' QuiboFlutter.wrap(y) ''');",
       "f(x''''''' QuiboFlutter.wrap(y) ''');"},
  };
  for (const auto& c : cases) EXPECT_EQ(FI::unwrapMain(c.text).source, c.source) << c.text;
}

TEST(FlutterInstaller, UnwrapCostFollowsTheFileSizeWhenEachWrapChangesHowTheRestReads) {
  // 20,000 wraps each: nested in one another; on lines where the slashes left
  // open a comment; on lines where the quotes left open a string. Reading the
  // text afresh after each wrap would take minutes.
  constexpr int wraps = 20000;
  // One runApp around 20,000 nested wraps; every wrap and the import line must go, leaving const
  // MyApp().
  std::string nested = importLine + "\nvoid main() => runApp(";
  std::string comments = importLine + "\n";
  std::string strings = importLine + "\n";
  std::string commentsLeft;
  std::string stringsLeft;
  for (int i = 0; i < wraps; ++i) {
    nested += "QuiboFlutter.wrap(";
    // After removal, "a/" and "/x/" meet as "//", a comment that runs to the line end; the next
    // line's wrap is still taken out.
    comments += "a/QuiboFlutter.wrap(/x/)\n";
    commentsLeft += "a//x/\n";
    // After removal the two quotes before the wrap and the one after it join into "'''", which
    // opens a triple-quoted string closed by the "'''" already there.
    strings += "f(''QuiboFlutter.wrap('x'''));\n";
    stringsLeft += "f('''x''');\n";
  }
  nested += "const MyApp()" + std::string(wraps, ')') + ");\n";
  // One clock covers all three inputs, so the whole removal work must fit within the bound.
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(FI::unwrapMain(nested).source, "void main() => runApp(const MyApp());\n");
  EXPECT_EQ(FI::unwrapMain(comments).source, commentsLeft);
  EXPECT_EQ(FI::unwrapMain(strings).source, stringsLeft);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// Puts the same text at each path under app/, the project folder the entry search starts from.
MemoryFileSystem::Files dartTree(std::vector<std::string> paths, const std::string& text) {
  MemoryFileSystem::Files files;
  for (const std::string& path : paths) files["app/" + path] = text;
  return files;
}

std::vector<std::string> pathsOf(const std::vector<FI::Entry>& entries) {
  std::vector<std::string> paths;
  for (const FI::Entry& entry : entries) paths.push_back(entry.path);
  return paths;
}

// Passes the in-memory file system's list, folder test and read to the installer as callbacks. The
// wrapped flag picks the removal search, which finds files by the wrap text, over the install
// search, which finds entry files.
std::vector<FI::Entry> entriesIn(const MemoryFileSystem& fs, bool wrapped = false) {
  const auto list = [&fs](const std::string& p) { return fs.list(p); };
  const auto isDir = [&fs](const std::string& p) { return fs.isDirectory(p); };
  const auto read = [&fs](const std::string& p) { return fs.read(p); };
  return wrapped ? FI::wrappedFiles("app", list, isDir, read) : FI::entryFiles("app", list, isDir, read);
}

TEST(FlutterInstaller, EntryFilesPreferMainThenTheOnlyCandidateThenWrapped) {
  const std::string calls = "void main() => runApp(A());";
  // A lib folder holding main-named files, generated files, a hidden folder and main.dart files at
  // two depths. All of them call runApp.
  MemoryFileSystem::Files files = dartTree({"lib/main_prod.dart", "lib/main_dev.dart", "lib/app.g.dart",
                                            "lib/.hidden/main.dart", "lib/a/b/c/d/main.dart",
                                            "lib/a/b/c/d/e/main.dart", "lib/other.dart"},
                                           calls);
  files["app/lib/comment.dart"] = "// runApp(x)";
  // Main-named files win: the two in lib come first, sorted, then the nested one. The .g.dart
  // file, the hidden folder, lib/a/b/c/d/e and other.dart are all left out.
  EXPECT_EQ(pathsOf(entriesIn(MemoryFileSystem(files))),
            (std::vector<std::string>{"app/lib/main_dev.dart", "app/lib/main_prod.dart", "app/lib/a/b/c/d/main.dart"}));

  // No main file: the one candidate, else only the wrapped ones.
  EXPECT_EQ(pathsOf(entriesIn(MemoryFileSystem(dartTree({"lib/app.dart", "lib/x.gr.dart"}, calls)))),
            std::vector<std::string>{"app/lib/app.dart"});
  // Two candidates with no way to choose between them give no entry at all.
  EXPECT_TRUE(entriesIn(MemoryFileSystem(dartTree({"lib/a.dart", "lib/b.dart"}, calls))).empty());
  MemoryFileSystem::Files two = dartTree({"lib/a.dart", "lib/b.dart"}, calls);
  two["app/lib/b.dart"] = "void f() => runApp(QuiboFlutter.wrap(A()));";
  // A generated file that only mentions the wrap in a string; the install search skips it as
  // generated.
  two["app/lib/c.g.dart"] = "var x = 'QuiboFlutter.wrap(';";
  EXPECT_EQ(pathsOf(entriesIn(MemoryFileSystem(two))), std::vector<std::string>{"app/lib/b.dart"});
  // The removal's search takes generated files too, by the text alone.
  EXPECT_EQ(pathsOf(entriesIn(MemoryFileSystem(two), true)),
            (std::vector<std::string>{"app/lib/b.dart", "app/lib/c.g.dart"}));
}

TEST(FlutterInstaller, EntrySearchStopsTakingFoldersAtItsLimit) {
  MemoryFileSystem::Files files;
  // Four hundred files fill lib before the zz folder is reached.
  for (int i = 0; i < 400; ++i) files["app/lib/f" + std::to_string(1000 + i) + ".dart"] = "x";
  files["app/lib/zz/main.dart"] = "void main() => runApp(A());";
  // At this size the search stops before it takes the zz folder, so its main.dart is never found.
  EXPECT_TRUE(entriesIn(MemoryFileSystem(files)).empty());
  files.erase("app/lib/f1000.dart");
  // One file fewer brings the zz folder under the limit.
  EXPECT_EQ(entriesIn(MemoryFileSystem(files)).size(), 1u);
}

TEST(FlutterInstaller, PlanCarriesTheChangesNotesAndRecord) {
  const std::string main = "import 'a.dart';\nvoid main() => runApp(A());\n";
  // A pubspec with no dev_dependencies section, one entry file that can be wrapped and one with no
  // runApp.
  const InstallPlan plan = installer().plan("app/pubspec.yaml", "flutter:\n  x: 1\n",
                                            {{"app/lib/main.dart", main}, {"app/lib/main_b.dart", "void main() {}"}});
  EXPECT_EQ(plan.kind, InstallerKind::flutter);
  EXPECT_EQ(plan.action, InstallPlan::Action::install);
  ASSERT_EQ(plan.changes.size(), 2u);
  EXPECT_EQ(plan.changes[0].path, "app/pubspec.yaml");
  EXPECT_EQ(plan.changes[1].path, "app/lib/main.dart");
  EXPECT_EQ(plan.summary[1],
            "app/lib/main.dart: wraps runApp with QuiboFlutter.wrap, so QUIBO is only active in debug builds.");
  EXPECT_EQ(plan.workingDirectory, "app");
  // The entry that can't be wrapped gets a note with the wrap hint. The closing summary note comes
  // last whenever the plan changes something.
  EXPECT_EQ(plan.notes, (std::vector<std::string>{"app/lib/main_b.dart: has no runApp(...) call to wrap. Wrap your "
                                                  "root widget by hand:\n\n" + std::string(FI::wrapHint),
                                                  std::string(FI::zeroInstallSummary)}));
  ASSERT_TRUE(plan.record);
  EXPECT_EQ(plan.record->kind, InstallerKind::flutter);
  // One marker for the section the installer wrote and one for the wrapped entry.
  EXPECT_EQ(plan.record->markers, (std::vector<std::string>{"created:dev_dependencies", "wrapped:main"}));
  EXPECT_TRUE(plan.outcomeTags().empty());

  // Nothing to do: the empty plan, without the closing note.
  const InstallPlan done = installer().plan("app/pubspec.yaml", "dev_dependencies:\n  quibo_flutter: any\n",
                                            "app/lib/main.dart", std::string("runApp(QuiboFlutter.wrap(A()));"));
  InstallPlan empty;
  empty.kind = InstallerKind::flutter;
  empty.workingDirectory = ".";
  EXPECT_EQ(done, empty);

  // No entry at all: the no-entry note, and the folder "." for a bare path.
  const InstallPlan none = installer().plan("pubspec.yaml", "x:\n    sdk: flutter\n", "lib/main.dart", std::nullopt);
  EXPECT_EQ(none.workingDirectory, ".");
  EXPECT_EQ(none.outcomeTags(), std::vector<std::string>{"flutter_entry_not_found"});
  EXPECT_EQ(none.notes.back(), FI::zeroInstallSummary);

  // Without sdk: flutter the plan throws; FAIL catches the case where it returns instead.
  try {
    (void)installer().plan("pubspec.yaml", "name: tool\n", {});
    FAIL() << "no error";
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.errorCase(), InstallerError::Case::unsupported);
    EXPECT_EQ(error.description(), "This pubspec.yaml isn't a Flutter app.");
  }
}

TEST(FlutterInstaller, StatusLooksAtEntriesOnlyOnceThePackageIsListed) {
  const std::string listed = "dev_dependencies:\n  quibo_flutter: any\n";
  // Without the package listed the result is not installed, even when the entry is wrapped.
  EXPECT_EQ(FI::status("flutter:\n", std::string("runApp(QuiboFlutter.wrap(A()));")), InstallStatus::notInstalled());
  // A listed package with an unwrapped entry is partial, and the result names the step still
  // missing.
  EXPECT_EQ(FI::status(listed, std::string("runApp(MyApp());")),
            InstallStatus::partial({"lib/main.dart: wraps runApp with QuiboFlutter.wrap."}));
  EXPECT_EQ(FI::status(listed, std::string("runApp(QuiboFlutter.wrap(MyApp()));")), InstallStatus::installed());
  // An entry with nothing to wrap, or no entry at all, doesn't hold back the installed status.
  EXPECT_EQ(FI::status(listed, std::string("runApp();")), InstallStatus::installed());
  EXPECT_EQ(FI::status(listed, std::nullopt), InstallStatus::installed());
  // The multi-line pattern's leading white space spans a line break.
  EXPECT_EQ(FI::status("a:\n\nquibo_flutter: any\n", std::nullopt), InstallStatus::installed());
}

TEST(FlutterInstaller, RemovalTakesOutTheEntryAndTheCreatedSection) {
  // A record carrying the marker that lets removal delete the dev_dependencies header the
  // installer added.
  InstallRecord created;
  created.kind = InstallerKind::flutter;
  created.markers = {"created:dev_dependencies"};
  const struct {
    std::string name;
    std::string pubspec;
    std::optional<InstallRecord> record;
    std::string expected;
  } cases[] = {
      {"the whole git entry, not the next package",
       "dev_dependencies:\n  quibo_flutter:\n    git:\n      url: u\n      ref: v1\n  lints: any\n", std::nullopt,
       "dev_dependencies:\n  lints: any\n"},
      {"stops at a blank line", "d:\n  quibo_flutter:\n\n    deeper: 1\n", std::nullopt, "d:\n\n    deeper: 1\n"},
      {"only the first listing", "a:\n  quibo_flutter: any\nb:\n  quibo_flutter: any\n", std::nullopt,
       "a:\nb:\n  quibo_flutter: any\n"},
      {"the created section with the line after it",
       "x: 1\ndev_dependencies:\n  quibo_flutter: any\n\nflutter:\n", created, "x: 1\nflutter:\n"},
      {"the created section with the line before it", "x: 1\n\ndev_dependencies:\n  quibo_flutter: any", created,
       "x: 1"},
      {"without the marker the empty header stays", "dev_dependencies:\n  quibo_flutter: any\n\nflutter:\n",
       std::nullopt, "dev_dependencies:\n\nflutter:\n"},
      {"a created section that got another package", "dev_dependencies:\n  quibo_flutter: any\n  lints: any\n",
       created, "dev_dependencies:\n  lints: any\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // No entry text is given, so the plan changes only the pubspec and asks the user to take the
    // wrap out by hand.
    const InstallPlan plan = FI::uninstallPlan("pubspec.yaml", c.pubspec, c.record, "lib/main.dart", std::nullopt);
    ASSERT_FALSE(plan.changes.empty());
    EXPECT_EQ(plan.changes[0].after, c.expected);
    EXPECT_EQ(plan.summary[0], "pubspec.yaml: removes quibo_flutter.");
    EXPECT_EQ(plan.notes, std::vector<std::string>{"Remove QuiboFlutter.wrap from your entry file too."});
    EXPECT_EQ(plan.commands, (std::vector<InstallPlan::Command>{{"flutter", "pub", "get"}}));
    // A removal plan carries no record; there is nothing left to undo.
    EXPECT_FALSE(plan.record);
  }
  // A line at the very start names no indented package: nothing to remove.
  InstallPlan empty;
  empty.kind = InstallerKind::flutter;
  empty.action = InstallPlan::Action::uninstall;
  empty.workingDirectory = ".";
  // The only listing sits at column zero, so there is nothing to remove; the result is the bare
  // uninstall plan with the folder ".".
  EXPECT_EQ(FI::uninstallPlan("p/pubspec.yaml", "a:\n\nquibo_flutter: any\n", created, {}, true), empty);
  // A kept wrap is a note beside the change.
  const InstallPlan kept = FI::uninstallPlan("p/pubspec.yaml", "flutter:\n", std::nullopt, "p/lib/main.dart",
                                             std::string("a(QuiboFlutter.wrap(A(), 1)); b(QuiboFlutter.wrap(B()));"));
  ASSERT_EQ(kept.changes.size(), 1u);
  EXPECT_EQ(kept.summary, std::vector<std::string>{"p/lib/main.dart: takes QuiboFlutter.wrap and its import out."});
  // The one-argument wrap is removed and the two-argument one is reported; the import line stays
  // with it.
  EXPECT_EQ(kept.notes, std::vector<std::string>{"p/lib/main.dart: QuiboFlutter.wrap(...) has more than one "
                                                 "argument, so it was left in place."});
  EXPECT_TRUE(kept.commands.empty());
  EXPECT_EQ(kept.workingDirectory, "p");
}

// Plan, apply, keep the record as the host does, plan the removal, apply.
void expectRoundTrip(const std::string& pubspec, const std::string& main) {
  SCOPED_TRACE(pubspec);
  MemoryFileSystem fs({{"app/pubspec.yaml", pubspec}, {"app/lib/main.dart", main}});
  // Writes each change's new text the way the host would.
  const auto apply = [&fs](const InstallPlan& plan) {
    for (const FileChange& change : plan.changes) fs.write(change.path, *change.after);
  };
  const InstallPlan install = installer().plan("app/pubspec.yaml", pubspec, entriesIn(fs));
  // One change for the pubspec and one for main.dart, the only candidate.
  ASSERT_EQ(install.changes.size(), 2u);
  apply(install);
  EXPECT_EQ(FI::status(*fs.read("app/pubspec.yaml"), fs.read("app/lib/main.dart")), InstallStatus::installed());
  // A second plan over the installed files must find nothing: no change, no note and no record.
  const InstallPlan again = installer().plan("app/pubspec.yaml", *fs.read("app/pubspec.yaml"), entriesIn(fs));
  EXPECT_TRUE(again.changes.empty() && again.notes.empty() && !again.record);

  // The record goes through compact JSON first, so removal works from what would have been stored.
  const auto record = TestSupport::decode<InstallRecord>(TestSupport::compact(*install.record));
  // The removal side finds files by the wrap text, the same way the uninstall flow looks for them.
  apply(FI::uninstallPlan("app/pubspec.yaml", *fs.read("app/pubspec.yaml"), record, entriesIn(fs, true), false));
  EXPECT_EQ(fs.read("app/pubspec.yaml"), pubspec);
  EXPECT_EQ(fs.read("app/lib/main.dart"), main);
}

// Four pubspecs: one with an existing section, and three where the section is created before
// flutter:, at the end, and after a last line with no line feed.
TEST(FlutterInstaller, InstallThenRemovalGivesTheFilesBackByteForByte) {
  const std::string main = "import 'package:flutter/material.dart';\n\nvoid main() {\n  runApp(const MyApp());\n}\n";
  expectRoundTrip(appPubspec, main);
  expectRoundTrip("name: app\ndependencies:\n  flutter:\n    sdk: flutter\n\nflutter:\n  a: 1\n", main);
  expectRoundTrip("name: app\ndependencies:\n  flutter:\n    sdk: flutter\n", main);
  expectRoundTrip("name: app\ndependencies:\n  flutter:\n    sdk: flutter", main);
}

// A pubspec's indented keys are found at their mentions: a long run of
// blank lines is read once, not once from each of its line starts.
TEST(FlutterInstaller, PubspecKeysReadLongBlankRunsOnce) {
  using TestSupport::longRun;
  // Each long run of line feeds must be read once, so the four calls together stay under the
  // shared long-input bound.
  EXPECT_LT(TestSupport::timeTaken([] {
              EXPECT_FALSE(FlutterPubspecText::listsPackage(longRun("\n", "name: app\n", "x")));
              EXPECT_TRUE(FlutterPubspecText::listsPackage(longRun("\n", "name: app\n", "x\n  quibo_flutter: ^1.0\n")));
              EXPECT_FALSE(FlutterInstaller::declaresFlutterSDK(longRun("\n", "name: app\n", "x")));
              EXPECT_TRUE(FlutterInstaller::declaresFlutterSDK(longRun("\n", "dependencies:\n  flutter:", "x\n    sdk: flutter\n")));
            }),
            TestSupport::longInputBound);
}

}  // namespace
}  // namespace Kestrel::FlutterInstallerTests
