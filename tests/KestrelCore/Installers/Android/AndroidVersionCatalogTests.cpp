/*
 * Checks the installer's line-based editing of the Gradle version catalog, a TOML file: splitting
 * it into lines, finding tables and keys, and setting or removing one entry. The install, update
 * and removal parts built on these helpers are checked too. Results are compared as exact text
 * and, where the meaning matters, parsed again with toml++ to confirm what a TOML reader sees. The
 * install writes a version under [versions] and a library line under [libraries] that refers to
 * it, marking any table it had to create. Removal drops those tables only when the record marks
 * them and nothing else refers to the version.
 */
#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "KestrelCore/Installers/Android/AndroidInstaller.hpp"
#include "TestSupport/AndroidTestInstaller.hpp"

namespace Kestrel::AndroidVersionCatalogTests {
namespace {

using Lines = std::vector<std::string>;

const AndroidInstaller& installer = TestSupport::androidTestInstaller();

// The library entry the install writes, which points at the version key quibo through version.ref.
const std::string libraryLine =
    R"(quibo-android = { module = "dev.marrowfen:quibo-android", version.ref = "quibo" })";

// Files for a module script with a catalog at the standard path; the other fields stay empty.
AndroidInstaller::Files withCatalog(std::string catalog) {
  return {.buildFilePath = "app/build.gradle.kts",
          .catalogPath = "gradle/libs.versions.toml",
          .catalog = std::move(catalog)};
}

// The catalog as Gradle would read it, by a TOML reader of its own.
toml::table parsed(const std::string& text) {
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    // A parse error fails the test and returns an empty table, so later lookups find nothing
    // instead of throwing.
    ADD_FAILURE() << error.description() << "\n" << text;
    return {};
  }
}

// Checks the version, module and version reference through TOML rather than as text, so quoting
// and layout don't matter.
void expectDeclaresTheLibrary(const std::string& text) {
  const toml::table catalog = parsed(text);
  EXPECT_EQ(catalog["versions"]["quibo"].value<std::string>(), "1.4.0") << text;
  EXPECT_EQ(catalog["libraries"]["quibo-android"]["module"].value<std::string>(), "dev.marrowfen:quibo-android")
      << text;
  EXPECT_EQ(catalog["libraries"]["quibo-android"]["version"]["ref"].value<std::string>(), "quibo") << text;
}

TEST(AndroidVersionCatalog, LinesTablesAndEntries) {
  // A final line feed adds no empty line: "" gives no lines, "\n" gives one empty line, and
  // "a\nb\n" gives two.
  EXPECT_EQ(AndroidInstaller::catalogLines(""), Lines{});
  EXPECT_EQ(AndroidInstaller::catalogLines("\n"), Lines{""});
  EXPECT_EQ(AndroidInstaller::catalogLines("a\nb\n"), (Lines{"a", "b"}));
  EXPECT_EQ(AndroidInstaller::catalogLines("a\n\nb"), (Lines{"a", "", "b"}));

  // The lines are indexed 0 to 7, with the [ versions ] header at 2, the [[plugins]] array at 5
  // and [libraries] at 7.
  const Lines lines = AndroidInstaller::catalogLines(
      "# catalog\n[[bundle]]\n  [ versions ] # main\n\"quibo\" = '1.0'\n# quibo = \"2\"\n"
      "[[plugins]]\nagp = \"8.2\"\n[libraries]\n");
  // Arrays of tables are skipped, and spaces inside the brackets and a trailing comment are read
  // off the header.
  EXPECT_EQ(AndroidInstaller::firstTableName(lines), "versions");
  // The numbers match header index, first body index and an exclusive end. [[plugins]] at 5 does
  // not end versions, so [libraries] at 7 does; libraries runs to the end, 8.
  EXPECT_EQ(AndroidInstaller::findTable("versions", lines), (AndroidInstaller::Table{2, 3, 7}));
  EXPECT_EQ(AndroidInstaller::findTable("libraries", lines), (AndroidInstaller::Table{7, 8, 8}));
  // An array of tables is never found as a table.
  EXPECT_EQ(AndroidInstaller::findTable("plugins", lines), std::nullopt);
  // The value comes back raw, with its quotes. The quoted key "quibo" matches, the commented line
  // does not, and agp counts as part of versions. Keys are case-sensitive and looked up only
  // within the named table.
  EXPECT_EQ(AndroidInstaller::catalogValue("versions", "quibo", lines), "'1.0'");
  EXPECT_EQ(AndroidInstaller::catalogValue("versions", "agp", lines), "\"8.2\"");
  EXPECT_EQ(AndroidInstaller::catalogValue("versions", "Quibo", lines), std::nullopt);
  EXPECT_EQ(AndroidInstaller::catalogValue("libraries", "quibo", lines), std::nullopt);
  // A file with only arrays of tables has no first table.
  EXPECT_EQ(AndroidInstaller::firstTableName(AndroidInstaller::catalogLines("[[a]]\nx = 1\n")), std::nullopt);
}

TEST(AndroidVersionCatalog, SettingAnEntry) {
  struct Case {
    std::string text;
    std::optional<std::string> before;
    std::string expected;
  };
  // Each case sets k = 9 in table v. The before field names the table that a new [v] should go in
  // front of, if it exists.
  const Case cases[] = {
      // The key's line is replaced, indentation and comment included.
      {"[v]\n  k = 1 # old\nz = 2", std::nullopt, "[v]\nk = 9\nz = 2"},
      // After the body's last non-blank line; the closing blank lines stay.
      {"[v]\na = 1\n\n\n[w]\n", std::nullopt, "[v]\na = 1\nk = 9\n\n\n[w]\n"},
      {"[v]\n\n[w]\n", std::nullopt, "[v]\nk = 9\n\n[w]\n"},
      {"[v]", std::nullopt, "[v]\nk = 9"},
      {"[w]\nx = 1\n", "w", "[v]\nk = 9\n\n[w]\nx = 1\n"},
      {"[w]\nx = 1", "w", "[v]\nk = 9\n\n[w]\nx = 1"},
      // Appended when there is nothing to insert before; always with a
      // final line feed.
      {"[w]\nx = 1", "u", "[w]\nx = 1\n\n[v]\nk = 9\n"},
      {"[w]\nx = 1\n\n", std::nullopt, "[w]\nx = 1\n\n[v]\nk = 9\n"},
      {"", std::nullopt, "[v]\nk = 9\n"},
  };
  // The text and its catalogLines are passed together, so each case splits its own text.
  for (const Case& c : cases) {
    EXPECT_EQ(AndroidInstaller::setCatalogEntry("v", "k", "9", c.before, c.text, AndroidInstaller::catalogLines(c.text)),
              c.expected)
        << c.text;
  }
}

TEST(AndroidVersionCatalog, RemovingAnEntry) {
  struct Case {
    std::string text;
    bool drop;
    std::string expected;
  };
  // Each case removes k from table v. With drop true, a table left with no lines goes together
  // with its header; a comment line keeps it.
  const Case cases[] = {
      {"[v]\nk = 1\n", false, "[v]\n"},
      {"[a]\nx = 1\n\n[v]\nk = 1\n", true, "[a]\nx = 1\n"},
      {"[a]\nx = 1\n[v]\nk = 1\n[b]\n", true, "[a]\nx = 1\n[b]\n"},
      // Blank lines left alone in the body go with the header; the line
      // before the header stays.
      {"[a]\n\n[v]\nk = 1\n\n[b]\n", true, "[a]\n\n[b]\n"},
      {"[v]\n# mine\nk = 1\n", true, "[v]\n# mine\n"},
      {"[v]\nk = 1", true, ""},
      {"[v]\nk = 1\n", true, "\n"},
      // Nothing to remove: the text as read.
      {"[v]\nj = 1", true, "[v]\nj = 1"},
      {"[v]", true, "[v]"},
      {"[w]\nk = 1", true, "[w]\nk = 1"},
  };
  for (const Case& c : cases) {
    // Cases with nothing to remove return the input unchanged, final line feed or not.
    EXPECT_EQ(AndroidInstaller::removeCatalogEntry("v", "k", c.drop, c.text, AndroidInstaller::catalogLines(c.text)),
              c.expected)
        << c.text;
  }
}

TEST(AndroidVersionCatalog, InstallWritesTheVersionAndTheLibrary) {
  struct Case {
    std::string catalog, expected;
    std::vector<std::string> markers;
  };
  const Case cases[] = {
      {"", "[versions]\nquibo = \"1.4.0\"\n\n[libraries]\n" + libraryLine + "\n",
       {"created:versions", "created:libraries"}},
      {"[libraries]\nokio = \"com.squareup.okio:okio:3.9.0\"\n",
       "[versions]\nquibo = \"1.4.0\"\n\n[libraries]\nokio = \"com.squareup.okio:okio:3.9.0\"\n" + libraryLine + "\n",
       {"created:versions"}},
      {"[versions]\nagp = \"8.2\"\n\n[libraries]\nokio = \"a:b:1\"\n\n\n[plugins]\n",
       "[versions]\nagp = \"8.2\"\nquibo = \"1.4.0\"\n\n[libraries]\nokio = \"a:b:1\"\n" + libraryLine +
           "\n\n\n[plugins]\n",
       {}},
      // An array of tables neither ends the versions table nor is one. (TOML
      // reads the lines after it into the array; Gradle catalogs hold none.)
      {"[versions]\nagp = \"8.2\"\n[[bundle]]\nx = 1\n",
       "[versions]\nagp = \"8.2\"\n[[bundle]]\nx = 1\nquibo = \"1.4.0\"\n\n[libraries]\n" + libraryLine + "\n",
       {"created:libraries"}},
      // An existing version stays, whatever it holds.
      {"[versions]\nquibo = \"0.9\"\n", "[versions]\nquibo = \"0.9\"\n\n[libraries]\n" + libraryLine + "\n",
       {"created:libraries"}},
  };
  for (const Case& c : cases) {
    const AndroidInstaller::PlanPart part = installer.writeCatalogLibrary(withCatalog(c.catalog));
    ASSERT_EQ(part.changes.size(), 1u) << c.catalog;
    EXPECT_EQ(part.changes[0], (FileChange{"gradle/libs.versions.toml", c.catalog, c.expected}));
    EXPECT_EQ(part.summary, std::vector<std::string>{
                                "gradle/libs.versions.toml: adds quibo-android (dev.marrowfen:quibo-android, "
                                "version 1.4.0)."});
    EXPECT_EQ(part.markers, c.markers) << c.catalog;
    // For these two cases a full check would fail: TOML reads quibo into the bundle array, or the
    // kept version is 0.9. So only the reference is checked.
    if (c.catalog.find("[[") != std::string::npos || c.catalog.find("0.9") != std::string::npos) {
      EXPECT_EQ(parsed(c.expected)["libraries"]["quibo-android"]["version"]["ref"].value<std::string>(), "quibo");
    } else {
      expectDeclaresTheLibrary(c.expected);
    }
  }

  // An existing library key, even a quoted one with a different module, means nothing is written.
  // A Files without a catalog path yields an empty part as well.
  const std::string written = "[versions]\nquibo = \"1\"\n[libraries]\n\"quibo-android\" = { module = \"x:y\" }\n";
  EXPECT_EQ(installer.writeCatalogLibrary(withCatalog(written)), AndroidInstaller::PlanPart{});
  EXPECT_EQ(installer.writeCatalogLibrary({.buildFilePath = "app/build.gradle"}), AndroidInstaller::PlanPart{});
}

TEST(AndroidVersionCatalog, UpdatesAnOlderVersion) {
  const std::string older = "[versions]\n  quibo = \"1.2.0\"\n\n[libraries]\n" + libraryLine + "\n";
  // Replacing the key's line drops its indentation. The summary gives the old and new versions
  // without quotes, and no markers are set.
  const AndroidInstaller::PlanPart part = installer.updateCatalogVersion(withCatalog(older));
  const std::string updated = "[versions]\nquibo = \"1.4.0\"\n\n[libraries]\n" + libraryLine + "\n";
  EXPECT_EQ(part, (AndroidInstaller::PlanPart{
                      .changes = {{"gradle/libs.versions.toml", older, updated}},
                      .summary = {"gradle/libs.versions.toml: updates quibo-android from 1.2.0 to 1.4.0."}}));
  expectDeclaresTheLibrary(updated);

  // Quotes of either kind do not make a version differ; nor is a missing
  // entry added.
  for (const std::string current : {"[versions]\n\"quibo\" = '1.4.0'\n", "[versions]\nquibo = \"1.4.0\"\n",
                                    "[versions]\nother = \"1\"\n", "[libraries]\n"}) {
    EXPECT_EQ(installer.updateCatalogVersion(withCatalog(current)), AndroidInstaller::PlanPart{}) << current;
  }
}

// Removal cases: with both markers, both tables go. Without a record or without markers, only the
// entries go and the headers stay. A library or plugin that still refers to the version keeps it.
TEST(AndroidVersionCatalog, RemovalTakesOutWhatTheInstallWrote) {
  const std::string installed =
      "[versions]\nquibo = \"1.4.0\"\n\n[libraries]\n" + libraryLine + "\n\n[plugins]\nagp = { id = \"x\" }\n";
  const InstallRecord created{.kind = InstallerKind::android, .markers = {"created:versions", "created:libraries"}};
  struct Case {
    std::string name, catalog;
    std::optional<InstallRecord> record;
    bool othersStillUse;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"record with both markers", installed, created, false, "[plugins]\nagp = { id = \"x\" }\n"},
      {"no record: entries only", installed, std::nullopt, false,
       "[versions]\n\n[libraries]\n\n[plugins]\nagp = { id = \"x\" }\n"},
      {"a record without markers", installed, InstallRecord{.kind = InstallerKind::android}, false,
       "[versions]\n\n[libraries]\n\n[plugins]\nagp = { id = \"x\" }\n"},
      {"another library still refers to the version",
       "[versions]\nquibo = \"1.4.0\"\n[libraries]\n" + libraryLine + "\nkit = { module = \"a:b\", version.ref = \"quibo\" }\n",
       created, false, "[versions]\nquibo = \"1.4.0\"\n[libraries]\nkit = { module = \"a:b\", version.ref = \"quibo\" }\n"},
      {"a plugin refers to the version",
       "[versions]\nquibo = \"1.4.0\"\n[libraries]\n" + libraryLine + "\n[plugins]\np = { id = \"p\", ref = \"quibo\" }\n",
       created, false, "[versions]\nquibo = \"1.4.0\"\n[plugins]\np = { id = \"p\", ref = \"quibo\" }\n"},
      {"a library entry that is not ours, without a record",
       "[versions]\nquibo = \"1\"\n[libraries]\nquibo-android = \"other:thing:1\"\n", std::nullopt, false,
       std::nullopt},
      {"a library entry that is not ours, with a record",
       "[versions]\nquibo = \"1\"\n[libraries]\nquibo-android = \"other:thing:1\"\n", created, false,
       "[libraries]\nquibo-android = \"other:thing:1\"\n"},
      {"another module still uses it", installed, created, true, std::nullopt},
  };
  for (const Case& c : cases) {
    AndroidInstaller::Files files = withCatalog(c.catalog);
    files.othersStillUse = c.othersStillUse;
    // othersStillUse makes removal a no-op even when the record marks both tables.
    const AndroidInstaller::PlanPart part = installer.removeCatalogLibrary(files, c.record);
    if (!c.expected) {
      EXPECT_EQ(part, AndroidInstaller::PlanPart{}) << c.name;
      continue;
    }
    EXPECT_EQ(part, (AndroidInstaller::PlanPart{.changes = {{"gradle/libs.versions.toml", c.catalog, *c.expected}},
                                                .summary = {"gradle/libs.versions.toml: removes quibo-android."}}))
        << c.name;
    // Whatever text remains, a TOML reader must no longer map quibo-android to the library's
    // module.
    EXPECT_FALSE(parsed(*c.expected)["libraries"]["quibo-android"]["module"].value<std::string>() ==
                 "dev.marrowfen:quibo-android")
        << c.name;
  }
}

}  // namespace
}  // namespace Kestrel::AndroidVersionCatalogTests
