/*
 * Tests SourcePathPolicy against a real temporary tree. mayRead decides whether a path names a
 * source file, ending in one of 26 lower-case extensions matched in any case, that resolves with
 * links followed to a place inside the project root. Without a root, the home folder decides, and
 * hidden folders and home's Library are refused. resolvedReadablePath returns the resolved path of
 * a file that passes. The fixture adds links that leave the root, dangle or loop, so each case
 * shows the judgement is made on where a link leads, not on how the path is spelled.
 */
#include "KestrelCore/TicketStore/SourcePathPolicy.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SourcePathPolicyTests {
namespace {

namespace fs = std::filesystem;

// A throw-away tree:
//   base/home/            the fake home folder
//   base/home/app/        the project root
//   base/home/app2/       a sibling whose name begins with the root's
//   base/outside/         a folder outside both
// with links inside the root that point out of it.
class SourcePathPolicyTest : public testing::Test {
 protected:
  void SetUp() override {
    // The temp folder is made canonical, so resolved paths compare equal as strings. The pid and
    // the counter give each test its own folder.
    base = fs::canonical(fs::temp_directory_path()) /
           ("kestrel-source-path-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears anything left over from an earlier run before the files are created.
    fs::remove_all(base);
    home = base / "home";
    root = home / "app";
    for (const char* file : {"home/app/src/main.swift", "home/app/src/A.TSX", "home/app/README.md",
                             "home/app/.git/config.json", "home/app/.git/hooks/pre.swift", "home/app/.env.js",
                             "home/app/Makefile", "home/app2/x.swift", "home/notes.swift",
                             "home/Library/Developer/y.swift", "home/LibraryX/z.swift", "home/.ssh/keys.json",
                             "outside/secret.swift", "outside/dir/inner.swift", "escape.swift"}) {
      touch(base / file);
    }
    fs::create_symlink(base / "outside" / "secret.swift", root / "out.swift");
    fs::create_symlink(base / "outside" / "dir", root / "outdir");
    fs::create_symlink("src/main.swift", root / "in.swift");  // relative, stays inside
    fs::create_symlink(base / "outside" / "gone.swift", root / "dangling.swift");
    // The two links point at each other, so neither resolves to a file.
    fs::create_symlink("loop2.swift", root / "loop1.swift");
    fs::create_symlink("loop1.swift", root / "loop2.swift");
    // A link outside the root that leads to it, used both as a root spelling and as a path prefix.
    fs::create_symlink(root, base / "rootlink");
    fs::create_symlink(base / "outside" / "secret.swift", home / "out.swift");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  static void touch(const fs::path& file) {
    // Creates parent folders first, so any nested path can be touched.
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }
  std::string at(const std::string& relative) const { return (base / relative).string(); }

  fs::path base, home, root;
  static inline int counter = 0;
};

TEST(SourcePathPolicyExtensions, HoldsTheTwentySixLowerCaseExtensions) {
  const auto& extensions = SourcePathPolicy::sourceExtensions();
  EXPECT_EQ(extensions.size(), 26u);
  // Comparing addresses shows that repeated calls return the same set object.
  EXPECT_EQ(&extensions, &SourcePathPolicy::sourceExtensions());
  for (const std::string& e : extensions) EXPECT_EQ(UnicodeText::lowercased(e), e);
  for (const char* e : {"swift", "m", "kts", "mjs", "storyboard", "xib", "svelte", "gradle", "json"}) {
    EXPECT_TRUE(extensions.contains(e)) << e;
  }
  // "SWIFT" is not in the set, so case folding happens in mayRead, not in the set. The empty
  // extension is absent too.
  for (const char* e : {"md", "txt", "py", "plist", "SWIFT", ""}) EXPECT_FALSE(extensions.contains(e)) << e;
}

TEST_F(SourcePathPolicyTest, InsideTheProjectRoot) {
  struct Case {
    std::string path;
    bool mayRead;
  };
  // "." and ".." are resolved before judging. "app2" is refused even though its name begins with
  // "app", so containment is decided by whole folder names. Dot-folders and dot-files are refused
  // even with a source extension, and a file that does not exist yet may still be read if its
  // place is allowed.
  const std::vector<Case> cases = {
      {"home/app/src/main.swift", true},
      {"home/app/src/A.TSX", true},
      {"home/app/src/not-yet-written.kt", true},
      {"home/app/./src/../src/main.swift", true},
      {"home/app/README.md", false},
      {"home/app/Makefile", false},
      {"home/app/.git/config.json", false},
      {"home/app/.git/hooks/pre.swift", false},
      {"home/app/.env.js", false},
      {"home/app/../app2/x.swift", false},
      {"home/app/src/../../notes.swift", false},
      {"home/app/../../outside/secret.swift", false},
      {"home/app2/x.swift", false},
      {"home/notes.swift", false},
      {"outside/secret.swift", false},
      // Links are judged by their targets.
      {"home/app/out.swift", false},
      {"home/app/outdir/inner.swift", false},
      {"home/app/dangling.swift", false},
      {"home/app/loop1.swift", false},
      {"rootlink/src/main.swift", true},
      // ".." after a link leaves the link's target, as opening the path would:
      // this is base/escape.swift, not home/app/escape.swift.
      {"home/app/outdir/../../escape.swift", false},
      {"home/app/outdir/../escape.swift", false},
      // A missing folder does not stop later links from being followed.
      {"home/app/missing/../outdir/inner.swift", false},
  };
  // The same root is spelled four ways: plain, with a trailing slash, through a link and through
  // "..". Each must give the same answer for every case.
  for (const std::string& rootPath : {root.string(), root.string() + "/", at("rootlink"), at("home/./app2/../app")}) {
    for (const Case& c : cases) {
      EXPECT_EQ(SourcePathPolicy::mayRead(at(c.path), rootPath, home.string()), c.mayRead)
          << c.path << " under " << rootPath;
    }
  }
}

TEST_F(SourcePathPolicyTest, ResolvedPathIsTheFileThatWasJudged) {
  const auto resolved = [&](const std::string& path) {
    return SourcePathPolicy::resolvedReadablePath(at(path), root.string(), home.string());
  };
  EXPECT_EQ(resolved("home/app/in.swift"), (root / "src" / "main.swift").string());
  EXPECT_EQ(resolved("rootlink/./src/../src/A.TSX"), (root / "src" / "A.TSX").string());
  // A ".." after a missing folder just removes that folder, since there is no link to follow.
  EXPECT_EQ(resolved("home/app/missing/../src/new.swift"), (root / "src" / "new.swift").string());
  EXPECT_EQ(resolved("home/app/out.swift"), std::nullopt);
  EXPECT_EQ(resolved("home/app/README.md"), std::nullopt);
}

TEST_F(SourcePathPolicyTest, EveryExtensionInAnyCase) {
  for (const std::string& e : SourcePathPolicy::sourceExtensions()) {
    std::string upper = e;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Only the last extension counts, and its case is ignored.
    for (const std::string& name : {"f." + e, "f." + upper, "f.tar." + e}) {
      EXPECT_TRUE(SourcePathPolicy::mayRead((root / name).string(), root.string(), home.string())) << name;
    }
    // A bare extension with no dot, a trailing ".bak", an extended extension and a dot-file are
    // each refused.
    for (const std::string& name : {e, "f." + e + ".bak", "f." + e + "q", ".f." + e}) {
      EXPECT_FALSE(SourcePathPolicy::mayRead((root / name).string(), root.string(), home.string())) << name;
    }
  }
  // A trailing dot gives an empty extension, which is not a source one.
  EXPECT_FALSE(SourcePathPolicy::mayRead((root / "f.").string(), root.string(), home.string()));
}

TEST_F(SourcePathPolicyTest, TheRootItselfAndRootsInHiddenFolders) {
  // The file may be the root itself.
  const std::string file = (root / "src" / "main.swift").string();
  EXPECT_TRUE(SourcePathPolicy::mayRead(file, file, home.string()));
  // Nothing under a hidden folder is source, even when it is the project.
  touch(home / ".hidden" / "proj" / "a.swift");
  EXPECT_FALSE(SourcePathPolicy::mayRead(at("home/.hidden/proj/a.swift"), at("home/.hidden/proj"), home.string()));
  // A root that cannot be resolved allows nothing.
  EXPECT_FALSE(SourcePathPolicy::mayRead(file, at("home/app/loop1.swift/x"), home.string()));
}

TEST_F(SourcePathPolicyTest, WithoutARootTheHomeFolderDecides) {
  struct Case {
    std::string path;
    bool mayRead;
  };
  // "LibraryX" is allowed, so the Library rule matches a whole folder name. A link from home to
  // outside is refused because its target is judged.
  const std::vector<Case> cases = {
      {"home/notes.swift", true},
      {"home/app/src/main.swift", true},
      {"home/app2/x.swift", true},
      {"home/LibraryX/z.swift", true},
      {"home/Library/Developer/y.swift", false},
      {"home/Library/y.swift", false},
      {"home/.ssh/keys.json", false},
      {"home/out.swift", false},
      {"home/app/outdir/inner.swift", false},
      {"outside/secret.swift", false},
      {"home/../outside/secret.swift", false},
      {"escape.swift", false},
  };
  // A missing root and an empty root behave the same, and home is spelled three ways.
  for (const std::optional<std::string_view> noRoot : {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    for (const std::string& homePath : {home.string(), home.string() + "/", at("home/app/..")}) {
      for (const Case& c : cases) {
        EXPECT_EQ(SourcePathPolicy::mayRead(at(c.path), noRoot, homePath), c.mayRead) << c.path << " home " << homePath;
      }
    }
  }
  // A home reached through a link is resolved like the file.
  fs::create_symlink(home, base / "homelink");
  // The home spelled through a link is resolved, so both the allowed file and the Library refusal
  // still hold.
  EXPECT_TRUE(SourcePathPolicy::mayRead(at("home/notes.swift"), std::nullopt, at("homelink")));
  EXPECT_FALSE(SourcePathPolicy::mayRead(at("home/Library/y.swift"), std::nullopt, at("homelink")));
  // The home folder itself is not inside the home folder.
  touch(base / "h.swift" / "a.swift");
  // The folder named "h.swift" is itself the home, and a path equal to home is not inside it.
  EXPECT_FALSE(SourcePathPolicy::mayRead(at("h.swift"), std::nullopt, at("h.swift")));
  // An empty home names no folder, so nothing is inside it.
  EXPECT_FALSE(SourcePathPolicy::mayRead(at("home/notes.swift"), std::nullopt, ""));
}

TEST_F(SourcePathPolicyTest, RelativePathsStartAtTheCurrentFolder) {
  const fs::path previous = fs::current_path();
  // Relative paths, roots and homes resolve against the current folder, which is moved here and
  // restored at the end.
  fs::current_path(root / "src");
  EXPECT_TRUE(SourcePathPolicy::mayRead("main.swift", root.string(), home.string()));
  EXPECT_TRUE(SourcePathPolicy::mayRead("../in.swift", "..", home.string()));
  EXPECT_FALSE(SourcePathPolicy::mayRead("../../app2/x.swift", "..", home.string()));
  // From src, "../.." is the home folder.
  EXPECT_TRUE(SourcePathPolicy::mayRead("A.TSX", std::nullopt, "../.."));
  EXPECT_EQ(SourcePathPolicy::resolvedReadablePath("./main.swift", ".", "/"), (root / "src" / "main.swift").string());
  fs::current_path(previous);
}

TEST_F(SourcePathPolicyTest, PathsThatNameNoFileAreRefused) {
  // The empty path names nothing. The 14-byte string keeps its NUL, so a NUL inside the name
  // causes refusal rather than cutting the name at ".md". The third path runs through a link loop.
  for (const std::string& path : {std::string(), std::string("main.swift\0.md", 14), at("home/app/loop1.swift/x.swift")}) {
    EXPECT_FALSE(SourcePathPolicy::mayRead(path, root.string(), home.string())) << testing::PrintToString(path);
  }
  // A single NUL after an otherwise allowed path is also refused.
  EXPECT_FALSE(SourcePathPolicy::mayRead(std::string((root / "src" / "main.swift").string() + std::string("\0", 1)),
                                         root.string(), home.string()));
}

}  // namespace
}  // namespace Kestrel::SourcePathPolicyTests
