/*
 * Checks how a Flutter package source is read from text, compared, chosen from a user default or
 * the environment, and defaulted by the installer. The parse cases fix the text form: a
 * case-sensitive scheme before a colon, one trim of the whole text but none after the colon, a git
 * ref split at the first '#', and no control characters. The override cases use small map-backed
 * readers, plus counting and live ones, to pin the lookup order and to show that nothing is
 * cached.
 */
#include "KestrelCore/Installers/Flutter/FlutterPackageSource.hpp"

#include <gtest/gtest.h>

#include <map>

#include "KestrelCore/Installers/Flutter/FlutterInstaller.hpp"

namespace Kestrel::FlutterPackageSourceTests {
namespace {

using Source = FlutterPackageSource;

TEST(FlutterPackageSource, ParsesTheTextForm) {
  const struct {
    std::string text;
    // nullopt here means parse must refuse the text.
    std::optional<Source> expected;
  } cases[] = {
      {" hosted \n", Source::hosted()},
      {"Hosted", std::nullopt},
      {"hosted:", std::nullopt},
      {"hosted:https://pub.example.com", Source::hostedAt("https://pub.example.com")},
      {"path:../quibo_flutter", Source::path("../quibo_flutter")},
      {"path: ../x", Source::path(" ../x")},  // no second trim
      {"path:", std::nullopt},
      {"PATH:x", std::nullopt},
      {"git:repo", Source::git("repo")},
      {"git:repo#", Source::git("repo", "")},
      {"git:#main", Source::git("", "main")},
      {"git:a#b#c", Source::git("a", "b#c")},
      {"git:git@host:org/repo.git#v1", Source::git("git@host:org/repo.git", "v1")},
      {"svn:x", std::nullopt},
      {"no colon", std::nullopt},
      {"", std::nullopt},
      // A control character inside would reach pubspec.yaml as it stands.
      {"git:x\ndependency_overrides:", std::nullopt},
      {"path:a\tb", std::nullopt},
      {"hosted:u\x7f", std::nullopt},
  };
  // Streaming the text after the check names the case that failed.
  for (const auto& c : cases) EXPECT_EQ(Source::parse(c.text), c.expected) << c.text;
}

TEST(FlutterPackageSource, EqualityComparesCaseAndPayload) {
  // A git source with no ref differs from one whose ref is empty, just as "git:repo" and
  // "git:repo#" parse differently above.
  EXPECT_NE(Source::git("u"), Source::git("u", ""));
  EXPECT_NE(Source::path("u"), Source::hostedAt("u"));
  EXPECT_EQ(Source::git("u", "r"), Source::git("u", "r"));
}

// Builds a SettingReader over a fixed map, where a missing key reads as nullopt, so reader({})
// stands for an empty store.
Source::SettingReader reader(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const std::string& key) -> std::optional<std::string> {
    if (const auto found = values.find(key); found != values.end()) return found->second;
    return std::nullopt;
  };
}

TEST(FlutterPackageSource, OverrideTakesTheUserDefaultEvenUnparsedThenTheEnvironment) {
  const auto env = reader({{"QUIBO_FLUTTER_SOURCE", "hosted"}});
  EXPECT_EQ(Source::override(reader({}), env), Source::hosted());
  EXPECT_EQ(Source::override(reader({{"flutterPackageSource", "path:../p"}}), env), Source::path("../p"));
  // A stored text that does not parse still wins: the environment is not read.
  int environmentReads = 0;
  // Wraps the environment reader to count calls, so the test can show that an unparsable user
  // default ends the lookup before the environment is asked.
  const Source::SettingReader counted = [&](const std::string& key) {
    ++environmentReads;
    return env(key);
  };
  EXPECT_EQ(Source::override(reader({{"flutterPackageSource", "bogus"}}), counted), std::nullopt);
  EXPECT_EQ(environmentReads, 0);
  EXPECT_EQ(Source::override(reader({}), reader({})), std::nullopt);
  // Nothing is cached between calls.
  std::string stored = "hosted";
  // Reads the captured string by reference on each call, so changing stored between the two
  // overrides shows the result follows the current value.
  const Source::SettingReader live = [&stored](const std::string&) { return std::optional<std::string>(stored); };
  EXPECT_EQ(Source::override(live, reader({})), Source::hosted());
  stored = "path:x";
  EXPECT_EQ(Source::override(live, reader({})), Source::path("x"));
  // This program keeps no defaults of its own.
  EXPECT_EQ(Source::noUserDefaults("flutterPackageSource"), std::nullopt);
}

TEST(FlutterPackageSource, DefaultGitSourceOnlyWhenNothingWasRequested) {
  // With no requested source the installer uses the package URL at tag "v" plus the version, here
  // v0.1.8, while a requested source is kept as given.
  EXPECT_EQ(FlutterInstaller("0.1.8", std::nullopt).source(),
            Source::git(std::string(Source::packageURL), std::string("v0.1.8")));
  EXPECT_TRUE(Source::packageURL.ends_with(".git"));
  EXPECT_EQ(Source::tag(""), "v");
  EXPECT_EQ(FlutterInstaller("0.1.8", Source::git("u")).source(), Source::git("u"));
  // The installer falls back to the default when the override gives none.
  const auto env = reader({{"QUIBO_FLUTTER_SOURCE", "hosted"}});
  // The stored "x" does not parse, so override gives nullopt even though the environment says
  // hosted, and the installer falls back to the default git source at v1.
  EXPECT_EQ(FlutterInstaller("1", Source::override(reader({{"flutterPackageSource", "x"}}), env)).source(),
            Source::git(std::string(Source::packageURL), std::string("v1")));
}

}  // namespace
}  // namespace Kestrel::FlutterPackageSourceTests
