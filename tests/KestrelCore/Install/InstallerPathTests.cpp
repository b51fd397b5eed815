/*
 * Checks the string-only path helpers of InstallerPath: joining, lexical and home-relative
 * normalising, relative paths, containment, and the two ways of deciding whether a path escapes a
 * root or folder. Each test runs a table of inputs against expected outputs, and streams the
 * inputs into the failure message so a failing row names itself. The last test reads through a
 * MemoryFileSystem, so reading by a root-relative name needs no disk.
 */
#include "KestrelCore/Install/InstallerPath.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "KestrelCore/Install/MemoryFileSystem.hpp"

namespace Kestrel::InstallerPathTests {
namespace {

// An absolute path replaces the root outright. An empty or "." root gives the path unchanged. No
// "." or ".." is ever removed, so "/r" with "" gives "/r/" and "r" with "../x" keeps the "..".
TEST(InstallerPath, JoinsWithoutNormalising) {
  const struct {
    const char* root;
    const char* path;
    const char* joined;
  } cases[] = {
      {"/r", "/abs/x", "/abs/x"}, {"/r/", "a", "/r/a"}, {".", "a", "a"},     {"", "a/b", "a/b"},
      {"/r", "a", "/r/a"},        {"/r", ".", "/r/."}, {"/r", "", "/r/"},    {"r", "../x", "r/../x"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallerPath::join(c.root, c.path), c.joined) << c.root << " " << c.path;
}

// Repeated slashes, "." names and a trailing slash are dropped, and ".." cancels the name before
// it, as in "a/b/.." giving "a". A path that reduces to nothing, such as ".", comes out as the
// empty string.
TEST(InstallerPath, NormalisesLexically) {
  const struct {
    const char* path;
    const char* normalized;
  } cases[] = {
      {"a/./b//c/", "a/b/c"}, {"/x/../y", "/y"}, {"/", "/"},         {".", ""},       {"", ""},
      {"a/../../b", "../b"},  {"../../b", "b"},  {"//a//", "/a"},    {"/..", "/.."},  {"a/b/..", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallerPath::normalize(c.path), c.normalized) << c.path;
}

// "~" expands to the given home only when it stands alone or is followed by "/", so "~x/a" is
// untouched. An absolute path resolves ".." and stops at "/", while a relative one keeps it
// ("a/../b"). Unlike normalize, "." stays ".".
TEST(InstallerPath, StandardisesAndMakesRelative) {
  const struct {
    const char* path;
    const char* standardized;
  } cases[] = {
      {"~", "/home/me"},        {"~/p/./q/", "/home/me/p/q"}, {"/a/../../b", "/b"},  {"a/../b", "a/../b"},
      {"./a//b/.", "a/b"},      {"/", "/"},                   {".", "."},            {"~x/a", "~x/a"},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallerPath::standardized(c.path, "/home/me"), c.standardized) << c.path;

  // Both sides are tidied before they are compared, so "/a/x/../b" counts as "/a/b". Equal paths
  // give ".", and going from "/a/b" to "/" climbs two levels.
  const struct {
    const char* from;
    const char* to;
    const char* relative;
  } relatives[] = {
      {"/a/b", "/a/c/d", "../c/d"}, {"/a/b", "/a/b", "."},  {"/a", "/a/b/c", "b/c"},
      {"/a/b/", "/a/./b/x", "x"},   {"/a/x/../b", "/a/b/y", "y"}, {"/a/b", "/", "../.."},
  };
  for (const auto& c : relatives) EXPECT_EQ(InstallerPath::relative(c.from, c.to), c.relative) << c.from << " " << c.to;
}

// The root itself is never inside, even when spelt with a trailing slash. A match must end at a
// name boundary, so "/rx" is not below "/r". With an empty or "." root, any relative name other
// than "." is inside.
TEST(InstallerPath, InsideMeansStrictlyBelowTheRoot) {
  const struct {
    const char* path;
    const char* root;
    bool inside;
  } cases[] = {
      {"/r", "/r", false}, {"/r/a", "/r/", true}, {"/rx", "/r", false}, {"/r/a", "/r", true},
      {"a", ".", true},    {"a", "", true},       {".", ".", false},    {"/", "", false},
      {"", "/r", false},   {"/r/", "/r", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallerPath::isInside(c.path, c.root), c.inside) << c.path << " " << c.root;
}

// The path is joined to the root and ".." is resolved before comparing. Landing exactly on the
// root counts as leaving ("." or ""). "a/../../r/b" climbs out of "/r" and back in, so it stays.
TEST(InstallerPath, LeavesRootResolvesDotDotAfterMakingBothAbsolute) {
  const struct {
    const char* root;
    const char* path;
    bool leaves;
  } cases[] = {
      {"/r", "a/b", false},         {"/r", "a/../b", false},   {"/r", "../b", true},
      {"/r", "a/../../r/b", false}, {"/r", "a/../../b", true}, {"/r", "../../b", true},
      {"/r", "/etc/passwd", true},  {"/r", "/r/x", false},    {"/r", ".", true},
      {"/r/", "x", false},          {"/r", "", true},         {"/", "a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InstallerPath::leavesRoot(c.root, c.path), c.leaves) << c.root << " " << c.path;

  // A relative root is taken against the working directory.
  EXPECT_FALSE(InstallerPath::leavesRoot(".", "a"));
  EXPECT_TRUE(InstallerPath::leavesRoot(".", "../a"));
  EXPECT_FALSE(InstallerPath::leavesRoot("proj", "a/b"));
  EXPECT_TRUE(InstallerPath::leavesRoot("proj", "../other/a"));
  // here is the working directory's own last name, so "../here/a" climbs out and back into the
  // same folder. This only passes if "." is made absolute before ".." is resolved.
  const std::string here = std::filesystem::current_path().filename().string();
  EXPECT_FALSE(InstallerPath::leavesRoot(".", "../" + here + "/a"));
}

// A path taken in a folder, judged by its own names whatever the working
// directory: ".." climbs only over names.
TEST(InstallerPath, LeavesFolderByItsOwnNames) {
  const struct {
    std::string path;
    std::string collapsed;
    bool leaves;
  } cases[] = {
      {"a/b", "a/b", false},          {"./a//b/", "a/b", false},        {"src/../index.js", "index.js", false},
      {"../x", "../x", true},         {"../../b", "../../b", true},     {"a/../../b", "../b", true},
      {"ios/../../../x", "../../x", true}, {"a/..", "", true},          {".", "", true},
      {"/etc/x", "/etc/x", true},
  };
  // collapsed cancels ".." only against names taken in the path and keeps any excess at the front.
  // For example, in "ios/../../../x" the first ".." removes "ios", leaving "../../x". In the
  // table, every empty, absolute or ".."-led result is marked as leaving.
  for (const auto& c : cases) {
    EXPECT_EQ(InstallerPath::collapsed(c.path), c.collapsed) << c.path;
    EXPECT_EQ(InstallerPath::leavesFolder(c.path), c.leaves) << c.path;
  }
}

// A relative name is joined to the root given; an absolute one ignores it. A name with no stored
// text reads as nullopt.
TEST(InstallerPath, ReadsThroughTheJoinedPath) {
  const MemoryFileSystem fs(MemoryFileSystem::Files{{"/r/a.txt", "A"}});
  EXPECT_EQ(InstallerPath::read("a.txt", fs, "/r"), "A");
  EXPECT_EQ(InstallerPath::read("/r/a.txt", fs, "/elsewhere"), "A");
  EXPECT_EQ(InstallerPath::read("b.txt", fs, "/r"), std::nullopt);
}

}  // namespace
}  // namespace Kestrel::InstallerPathTests
