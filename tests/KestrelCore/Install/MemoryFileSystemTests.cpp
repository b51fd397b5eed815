/*
 * Checks MemoryFileSystem, an in-memory store of texts keyed by normalised path whose folders
 * exist only by implication from the paths below them. The constructor takes stored texts, then
 * unreadable paths, then denied paths. The last two sets are read back and kept in step by write
 * and remove. The tests cover listing and lookup, these sets, removal, keys that normalise alike,
 * and use from several threads at once.
 */
#include "KestrelCore/Install/MemoryFileSystem.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace Kestrel::MemoryFileSystemTests {
namespace {

using Names = std::vector<std::string>;

// Only "/p/a.txt" is stored, yet "/p" and "/" list as folders. Every spelling in the loop reaches
// the same text, including ".." and a trailing slash.
TEST(MemoryFileSystem, FoldersComeFromThePathsBelowThem) {
  const MemoryFileSystem fs(MemoryFileSystem::Files{{"/p/a.txt", "A"}});
  EXPECT_TRUE(fs.isDirectory("/p"));
  EXPECT_TRUE(fs.exists("/p"));
  EXPECT_EQ(fs.list("/p"), Names{"a.txt"});
  EXPECT_EQ(fs.list("/p/a.txt"), std::nullopt);
  EXPECT_EQ(fs.list("/q"), std::nullopt);
  EXPECT_FALSE(fs.isDirectory("/p/a.txt"));
  EXPECT_EQ(fs.list("/"), Names{"p"});
  EXPECT_FALSE(fs.exists("/q"));
  for (const char* path : {"/p/./a.txt", "/p//a.txt", "/p/x/../a.txt", "/p/a.txt/"}) EXPECT_EQ(fs.read(path), "A") << path;
}

// "p/c" is both a stored text and a folder, and is listed once. "p-other" and "pa" share the
// prefix "p" but are not its children, and "/abs/f" shows up as "abs" at the top level.
TEST(MemoryFileSystem, ListsChildrenOnceSortedAndSkipsNeighboursOfTheSamePrefix) {
  const MemoryFileSystem fs(MemoryFileSystem::Files{{"p/c", "1"},
                             {"p/c.txt", "2"},
                             {"p/c/x", "3"},
                             {"p/c/y/z", "4"},
                             {"p/b/q", "5"},
                             {"p-other/a", "6"},
                             {"pa", "7"},
                             {"/abs/f", "8"}},
                            {"p/d"});
  EXPECT_EQ(fs.list("p"), (Names{"b", "c", "c.txt", "d"}));
  EXPECT_EQ(fs.list("p/c"), (Names{"x", "y"}));
  EXPECT_EQ(fs.list(""), (Names{"abs", "p", "p-other", "pa"}));
  EXPECT_EQ(fs.list("."), fs.list(""));
  EXPECT_TRUE(fs.isDirectory("p/c"));
  EXPECT_FALSE(fs.isDirectory("p/c.txt"));
  EXPECT_FALSE(fs.isDirectory("p-"));
}

TEST(MemoryFileSystem, UnreadableAndDeniedPaths) {
  // "/p/secret" is given only as denied, yet it also appears in unreadable(). An unreadable path
  // exists and reads as nullopt but still counts as readable. Only a denied path is not readable,
  // and a path never mentioned counts as readable.
  MemoryFileSystem fs(MemoryFileSystem::Files{{"/p/a.txt", "A"}}, {"/p/bin.dat"}, {"/p/secret"});
  EXPECT_EQ(fs.unreadable(), (std::set<std::string>{"/p/bin.dat", "/p/secret"}));
  EXPECT_EQ(fs.denied(), (std::set<std::string>{"/p/secret"}));

  EXPECT_TRUE(fs.exists("/p/bin.dat"));
  EXPECT_EQ(fs.read("/p/bin.dat"), std::nullopt);
  EXPECT_TRUE(fs.isReadable("/p/bin.dat"));
  EXPECT_TRUE(fs.exists("/p/secret"));
  EXPECT_EQ(fs.read("/p/secret"), std::nullopt);
  EXPECT_FALSE(fs.isReadable("/p/secret"));
  EXPECT_TRUE(fs.isReadable("/nowhere"));
  EXPECT_EQ(fs.list("/p"), (Names{"a.txt", "bin.dat", "secret"}));

  // Reading ignores the unreadable set when a text is stored as well.
  MemoryFileSystem both(MemoryFileSystem::Files{{"x", "X"}}, {"x"});
  EXPECT_EQ(both.read("x"), "X");

  // Writing text to a path, in any spelling, clears it from both the unreadable and the denied
  // sets.
  fs.write("/p/./secret", "now text");
  EXPECT_EQ(fs.read("/p/secret"), "now text");
  EXPECT_TRUE(fs.isReadable("/p/secret"));
  EXPECT_TRUE(fs.denied().empty());
  EXPECT_EQ(fs.unreadable(), (std::set<std::string>{"/p/bin.dat"}));
}

// "/p" is only implied, so removing it leaves "/p/a.txt" in place. Paths are normalised before the
// exact match, and an unknown path is ignored.
TEST(MemoryFileSystem, RemoveTakesTheExactPathOnly) {
  MemoryFileSystem fs(MemoryFileSystem::Files{{"/p/a.txt", "A"}}, {"/p/b"}, {"/p/c"});
  fs.remove("/p");
  EXPECT_EQ(fs.files().size(), 1u);
  fs.remove("/p//a.txt");
  fs.remove("/p/b");
  fs.remove("/p/c");
  fs.remove("/never");
  EXPECT_TRUE(fs.files().empty());
  EXPECT_TRUE(fs.unreadable().empty());
  EXPECT_TRUE(fs.denied().empty());
  EXPECT_FALSE(fs.exists("/p"));
}

TEST(MemoryFileSystem, PathsThatNormaliseAlikeKeepOneText) {
  // Both keys normalise to "a/b", so one entry is kept; the test allows either text to win.
  const MemoryFileSystem fs(MemoryFileSystem::Files{{"a/b", "1"}, {"a//b", "2"}});
  EXPECT_EQ(fs.files().size(), 1u);
  EXPECT_TRUE(fs.read("a/b") == "1" || fs.read("a/b") == "2");
}

// Four threads each write 100 distinct files while they list and probe their own folder. The
// totals are checked only after every thread has joined.
TEST(MemoryFileSystem, ServesSeveralThreadsAtOnce) {
  MemoryFileSystem fs;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&fs, t] {
      for (int i = 0; i < 100; ++i) {
        const std::string path = "d" + std::to_string(t) + "/f" + std::to_string(i);
        fs.write(path, "x");
        (void)fs.exists("d" + std::to_string(t));
        (void)fs.list("d" + std::to_string(t));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(fs.files().size(), 400u);
  EXPECT_EQ(fs.list("d2")->size(), 100u);
}

}  // namespace
}  // namespace Kestrel::MemoryFileSystemTests
