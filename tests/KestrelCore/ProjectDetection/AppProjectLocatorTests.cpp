/*
 * Checks two path helpers of AppProjectLocator against tables of expected answers. folder picks
 * the entry folder an app identity belongs to, given an optional folder already chosen, and must
 * answer the same for both platforms. repositoryRoot walks up from a path through an injected
 * existence check, so the test records every probe as well as the result.
 */
#include "KestrelCore/ProjectDetection/AppProjectLocator.hpp"

#include <gtest/gtest.h>

namespace Kestrel::AppProjectLocatorTests {
namespace {

using AppProjectLocator::Entry;

// Puts the id in the first and third of the identity's four fields and leaves the other two empty.
AppIdentity builds(const std::string& id) { return AppIdentity{{id}, {}, {id}, std::nullopt}; }

TEST(AppProjectLocator, FolderTable) {
  const std::vector<Entry> entries = {
      {"", builds("com.acme.app")},
      {"apps/mobile", builds("com.acme.app")},
      {"apps/other", builds("com.acme.other")},
      {"apps/second/", builds("com.acme.app")},
      {"apps/blank", AppIdentity{}},
  };
  struct Case {
    std::optional<std::string> id;
    std::optional<std::string> chosen;
    std::optional<std::string> expected;
  };
  // In these rows the root entry "" never wins, ids are trimmed and an empty choice counts as
  // none. A choice equal to, above or inside a matching folder (a trailing slash ignored) gives
  // nothing. A choice elsewhere, or a bare name prefix like "apps/mob", gives the first match,
  // "apps/mobile".
  const Case cases[] = {
      {"com.acme.app", std::nullopt, "apps/mobile"},
      {" com.acme.app\t", "", "apps/mobile"},
      {"com.acme.app", "apps/mobile/", std::nullopt},
      {"com.acme.app", "apps", std::nullopt},
      {"com.acme.app", "apps/mobile/ios", std::nullopt},
      {"com.acme.app", "apps/second", std::nullopt},
      {"com.acme.app", "apps/other", "apps/mobile"},
      {"com.acme.app", "apps/mob", "apps/mobile"},
      {"com.acme.other", "apps/mobile", "apps/other"},
      {"com.acme.none", std::nullopt, std::nullopt},
      {"  ", std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const bool android : {false, true}) {
    for (const Case& c : cases) {
      EXPECT_EQ(AppProjectLocator::folder(c.id, android, entries, c.chosen), c.expected)
          << c.id.value_or("<none>") << " chosen " << c.chosen.value_or("<none>");
    }
  }
  // An iOS project that names nothing never claims an app.
  EXPECT_EQ(AppProjectLocator::folder("com.x", false, {{"a", AppIdentity{}}}, std::nullopt), std::nullopt);
}

TEST(AppProjectLocator, RepositoryRootWalksUpFromTheGivenPath) {
  struct Case {
    std::string path;
    std::string existing;
    std::optional<std::string> expected;
    std::vector<std::string> asked;
  };
  // Each row lists the probes in order. The walk stops at the first ".git" found and never probes
  // a one-character path such as "/", "." or "a". That is why "a/b" misses "a/.git" while "ab/c"
  // finds "ab".
  const Case cases[] = {
      {"/Users/me/src/app/ios", "/Users/me/src/app/.git", "/Users/me/src/app",
       {"/Users/me/src/app/ios/.git", "/Users/me/src/app/.git"}},
      {"/Users/me", "", std::nullopt, {"/Users/me/.git", "/Users/.git"}},
      {"/", "/.git", std::nullopt, {}},
      {".", "./.git", std::nullopt, {}},
      {"ab/c", "ab/.git", "ab", {"ab/c/.git", "ab/.git"}},
      {"a/b", "a/.git", std::nullopt, {"a/b/.git"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    const auto exists = [&](const std::string& path) {
      asked.push_back(path);
      return path == c.existing;
    };
    EXPECT_EQ(AppProjectLocator::repositoryRoot(c.path, exists), c.expected) << c.path;
    EXPECT_EQ(asked, c.asked) << c.path;
  }
  // A trailing slash is dropped first, "/" is the parent of a top folder, and a lone relative name
  // has parent "".
  for (const auto& [path, parent] : std::vector<std::pair<std::string, std::string>>{
           {"/a/b", "/a"}, {"/a", "/"}, {"a", ""}, {"/a/b/", "/a"}, {"a/b", "a"}}) {
    EXPECT_EQ(AppProjectLocator::parentPath(path), parent) << path;
  }
}

}  // namespace
}  // namespace Kestrel::AppProjectLocatorTests
