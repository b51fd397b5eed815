#include "KestrelCore/Install/LocalFileSystem.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "KestrelProtocol/Support/Files.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::LocalFileSystemTests {
namespace {

namespace fs = std::filesystem;
using TestSupport::TemporaryFolder;

TEST(LocalFileSystem, ReadsUTF8TextOnlyAndKeepsTheByteOrderMark) {
  const TemporaryFolder folder("installer-fs");
  const std::string root = folder.path().string();
  Files::writeAtomically(root + "/bom.txt", "\xEF\xBB\xBFhi\r\n");
  Files::writeAtomically(root + "/latin1.txt", "caf\xE9");
  fs::create_directory(root + "/dir");
  LocalFileSystem disk;
  EXPECT_EQ(disk.read(root + "/bom.txt"), "\xEF\xBB\xBFhi\r\n");  // U+FEFF first
  EXPECT_EQ(disk.read(root + "/latin1.txt"), std::nullopt);
  EXPECT_EQ(disk.read(root + "/dir"), std::nullopt);
  EXPECT_EQ(disk.read(root + "/missing"), std::nullopt);
  EXPECT_TRUE(disk.exists(root + "/latin1.txt"));
  EXPECT_TRUE(disk.isReadable(root + "/latin1.txt"));
  EXPECT_FALSE(disk.isReadable(root + "/missing"));
}

TEST(LocalFileSystem, AFIFOReadsAsNoneAtOnce) {
  const TemporaryFolder folder("installer-fs");
  const std::string fifo = (folder.path() / "pipe").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(LocalFileSystem().read(fifo), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_TRUE(LocalFileSystem().exists(fifo));
}

TEST(LocalFileSystem, ListsSortedByBytesWithHiddenNames) {
  const TemporaryFolder folder("installer-fs");
  const std::string root = folder.path().string();
  for (const char* name : {"b", ".hidden", "B", "a\xC3\xA9", "a-z"}) Files::writeAtomically(root + "/" + name, "");
  fs::create_directory(root + "/sub");
  fs::create_directory_symlink(root + "/sub", root + "/link");
  LocalFileSystem disk;
  EXPECT_EQ(disk.list(root), (std::vector<std::string>{".hidden", "B", "a-z", "a\xC3\xA9", "b", "link", "sub"}));
  EXPECT_EQ(disk.list(root + "/link"), std::vector<std::string>{});
  EXPECT_TRUE(disk.isDirectory(root + "/link"));
  EXPECT_EQ(disk.list(root + "/b"), std::nullopt);
  EXPECT_EQ(disk.list(root + "/none"), std::nullopt);
  EXPECT_FALSE(disk.isDirectory(root + "/b"));
}

TEST(LocalFileSystem, WritesCreateParentsAndKeepTheReplacedFilesMode) {
  const TemporaryFolder folder("installer-fs");
  const std::string root = folder.path().string();
  LocalFileSystem disk({root});
  disk.write(root + "/a/b/c.txt", "\xEF\xBB\xBFone\r\n");
  EXPECT_EQ(Files::read(root + "/a/b/c.txt"), "\xEF\xBB\xBFone\r\n");

  const std::string script = root + "/gradlew";
  Files::writeAtomically(script, "old");
  ASSERT_EQ(::chmod(script.c_str(), 0751), 0);
  disk.write(script, "new");
  struct stat info {};
  ASSERT_EQ(::stat(script.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0751u);
  EXPECT_EQ(Files::read(script), "new");

  // A parent that is a file cannot be made.
  EXPECT_THROW(disk.write(script + "/x", "y"), FileError);
}

TEST(LocalFileSystem, ADanglingLinkExistsAndIsLeftByRemove) {
  const TemporaryFolder folder("installer-fs");
  const std::string root = folder.path().string();
  const std::string link = root + "/dangling";
  fs::create_symlink(root + "/nowhere", link);
  LocalFileSystem disk({root});
  EXPECT_TRUE(disk.exists(link));
  disk.remove(link);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

  disk.write(root + "/d/e/f.txt", "x");
  disk.remove(root + "/d");
  EXPECT_FALSE(disk.exists(root + "/d"));
  disk.remove(root + "/d");  // nothing there: nothing to do
}

// A project with links of every kind beside a folder outside it:
//   base/outside/dir/f.txt, base/outside/file.txt
//   base/project/sub/target.txt
//   base/project/out -> ../outside/dir          base/project/outAbs -> base/outside/dir
//   base/project/in -> sub                      base/project/inAbs -> base/project/sub
//   base/project/fileOut -> ../outside/file.txt base/project/fileIn -> sub/target.txt
//   base/project/up -> ..                       base/project/self -> .
//   base/project/loop -> loop                   base/project/inToOut -> out
//   base/link -> project                        (a root reached through a link of its own)
//   base/alias -> base                          base/outside/back -> ../project/sub
//   base/project/byAlias -> base/alias/project/sub   (the root spelt through another link)
//   base/project/byDots -> base/outside/../project/sub
//   base/project/byOutside -> base/outside/back      (a chain through the outside, ending inside)
//   base/project/inAndOut -> base/project/../outside/dir
//   base/project/outAndIn -> ../project/sub          (relative: its walk leaves the root)
//   base/project/nowhere -> /no-such-folder/x
class LinkedProject : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(outside / "dir");
    fs::create_directories(project / "sub");
    Files::writeAtomically(outside / "dir/f.txt", "outside f");
    Files::writeAtomically(outside / "file.txt", "outside file");
    Files::writeAtomically(project / "sub/target.txt", "inside target");
    const std::pair<const char*, fs::path> links[] = {
        {"out", "../outside/dir"}, {"outAbs", outside / "dir"},        {"in", "sub"},
        {"inAbs", project / "sub"}, {"fileOut", "../outside/file.txt"}, {"fileIn", "sub/target.txt"},
        {"up", ".."},               {"self", "."},                       {"loop", "loop"},
        {"inToOut", "out"},
        {"byAlias", base / "alias/project/sub"},
        {"byDots", outside.string() + "/../project/sub"},
        {"byOutside", outside / "back"},
        {"inAndOut", project.string() + "/../outside/dir"},
        {"outAndIn", "../project/sub"},
        {"nowhere", "/no-such-folder/x"},
    };
    for (const auto& [name, target] : links) fs::create_symlink(target, project / name);
    fs::create_directory_symlink(project, base / "link");
    fs::create_directory_symlink(base, base / "alias");
    fs::create_directory_symlink("../project/sub", outside / "back");
  }

  std::string in(const std::string& path) const { return (project / path).string(); }

  const TemporaryFolder folder{"installer-links"};
  const fs::path base = folder.path();
  const fs::path outside = base / "outside";
  const fs::path project = base / "project";
};

TEST_F(LinkedProject, WritesThroughLinksStayBelowTheRootAndKeepTheLinks) {
  LocalFileSystem disk({project.string()});
  // Links that stay below the root are followed; a file link is edited
  // where it points and stays a link.
  disk.write(in("in/new.txt"), "via folder link");
  disk.write(in("inAbs/abs.txt"), "via absolute link");
  disk.write(in("self/in/deep/x.txt"), "via the root's own name");
  disk.write(in("fileIn"), "edited target");
  // An absolute link is below the root when its way on disk enters the root,
  // however the path is spelt.
  disk.write(in("byAlias/alias.txt"), "via another name of the root");
  disk.write(in("byOutside/chain.txt"), "via a chain through the outside");
  EXPECT_EQ(Files::read(project / "sub/alias.txt"), "via another name of the root");
  EXPECT_EQ(Files::read(project / "sub/chain.txt"), "via a chain through the outside");
  EXPECT_EQ(Files::read(project / "sub/new.txt"), "via folder link");
  EXPECT_EQ(Files::read(project / "sub/abs.txt"), "via absolute link");
  EXPECT_EQ(Files::read(project / "sub/deep/x.txt"), "via the root's own name");
  EXPECT_EQ(Files::read(project / "sub/target.txt"), "edited target");
  EXPECT_TRUE(fs::is_symlink(project / "fileIn"));
  EXPECT_TRUE(fs::is_symlink(project / "in"));

  // A root named through a link: an absolute link naming the real folder
  // stays below it.
  LocalFileSystem throughLink({(base / "link").string()});
  throughLink.write((base / "link/inAbs/again.txt").string(), "again");
  EXPECT_EQ(Files::read(project / "sub/again.txt"), "again");

  const std::string refused[] = {"out/f.txt", "out/new.txt",     "outAbs/new.txt", "fileOut",     "up/outside/x.txt",
                                 "inToOut/f.txt", "loop/x.txt", "../outside/x.txt", "sub/../../x.txt"};
  for (const std::string& path : refused) {
    EXPECT_THROW(disk.write(in(path), "no"), FileError) << path;
    // A removal takes a file link itself, so only the way to it counts.
    if (path != "fileOut") {
      EXPECT_THROW(disk.remove(in(path)), FileError) << path;
    }
  }
  // Nothing at all outside every root.
  EXPECT_THROW(disk.write((outside / "new.txt").string(), "no"), FileError);
  EXPECT_THROW(LocalFileSystem().write(in("sub/x.txt"), "no"), FileError);
  EXPECT_EQ(Files::read(outside / "dir/f.txt"), "outside f");
  EXPECT_EQ(Files::read(outside / "file.txt"), "outside file");
  EXPECT_FALSE(fs::exists(outside / "dir/new.txt"));
  EXPECT_FALSE(fs::exists(outside / "new.txt"));
  EXPECT_FALSE(fs::exists(base / "x.txt"));
}

TEST_F(LinkedProject, RemovalsTakeLinksAsLinksAndNeverWhatTheyLeadTo) {
  LocalFileSystem disk({project.string()});
  disk.remove(in("fileOut"));  // the link itself, inside the project
  EXPECT_FALSE(fs::exists(fs::symlink_status(project / "fileOut")));
  EXPECT_EQ(Files::read(outside / "file.txt"), "outside file");
  EXPECT_THROW(disk.remove(in("out")), FileError);  // a link to a folder stays
  EXPECT_TRUE(fs::is_symlink(project / "out"));
  disk.remove(in("in/target.txt"));
  EXPECT_FALSE(fs::exists(project / "sub/target.txt"));

  // A folder goes with its contents, links inside it as links.
  fs::create_directories(project / "gone/deeper");
  fs::create_symlink(outside / "dir", project / "gone/deeper/link");
  disk.remove(in("gone"));
  EXPECT_FALSE(fs::exists(project / "gone"));
  EXPECT_EQ(Files::read(outside / "dir/f.txt"), "outside f");
}

TEST_F(LinkedProject, NamesTheLinkAWriteOrRemovalWouldLeaveBy) {
  const LocalFileSystem disk;  // reading needs no writable root
  const std::string root = project.string();
  const struct {
    std::string path;
    bool followLast;
    std::optional<std::string> link;
  } cases[] = {
      {"out/f.txt", true, "out"},         {"out/f.txt", false, "out"},
      {"outAbs/x/y.txt", true, "outAbs"}, {"fileOut", true, "fileOut"},
      {"fileOut", false, std::nullopt},   {"inToOut/f.txt", true, "out"},
      {"up/outside/x", true, "up"},       {"in/target.txt", true, std::nullopt},
      {"fileIn", true, std::nullopt},     {"missing/deeper/x", true, std::nullopt},
      {"../outside/x", true, std::nullopt},  // leaves by its own "..": not a link's doing
      {"byAlias/target.txt", true, std::nullopt},
      {"byDots/target.txt", true, std::nullopt},
      {"byOutside/target.txt", true, std::nullopt},
      {"inAndOut/f.txt", true, "inAndOut"},  // enters the root, then climbs out of it
      {"outAndIn/target.txt", true, "outAndIn"},
      {"nowhere", true, "nowhere"},
      {"nowhere", false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(disk.outsideLink(root, in(c.path), c.followLast), c.link) << c.path;
  }
  // Reads follow every link, wherever it leads.
  EXPECT_EQ(disk.read(in("out/f.txt")), "outside f");
  EXPECT_EQ(disk.read(in("fileOut")), "outside file");
}

// Below the folder given, no link is followed, even one that stays inside,
// and nothing but a regular file is opened.
TEST_F(LinkedProject, ReadsConfinedBelowAFolderThroughNoLink) {
  using Refusal = ConfinedText::Refusal;
  ASSERT_EQ(::mkfifo((project / "sub/pipe").c_str(), 0600), 0);
  Files::writeAtomically(project / "sub/latin1.txt", "caf\xE9");
  const LocalFileSystem disk;
  const struct {
    std::string path;
    std::optional<std::string> text;
    Refusal refusal;
  } cases[] = {
      {"sub/target.txt", "inside target", Refusal::none},
      {"sub/latin1.txt", std::nullopt, Refusal::none},
      {"sub/missing", std::nullopt, Refusal::none},
      {"missing/x", std::nullopt, Refusal::none},
      {"sub/target.txt/x", std::nullopt, Refusal::none},
      {"../outside/file.txt", std::nullopt, Refusal::none},  // names only
      {"fileIn", std::nullopt, Refusal::link},
      {"fileOut", std::nullopt, Refusal::link},
      {"in/target.txt", std::nullopt, Refusal::link},
      {"out/f.txt", std::nullopt, Refusal::link},
      {"sub", std::nullopt, Refusal::notRegularFile},
      {"sub/pipe", std::nullopt, Refusal::notRegularFile},
  };
  for (const auto& c : cases) {
    const ConfinedText read = disk.readConfined(project.string(), c.path);
    EXPECT_EQ(read.text, c.text) << c.path;
    EXPECT_EQ(read.refusal, c.refusal) << c.path;
  }
  // The folder itself is taken as it is named, through a link too.
  EXPECT_EQ(disk.readConfined((base / "link").string(), "sub/target.txt").text, "inside target");
}

// A link is made in place of a file or link, never through one, and only
// where a write may go.
TEST_F(LinkedProject, MakesLinksInPlaceAndReadsThemBack) {
  LocalFileSystem disk({project.string()});
  Files::writeAtomically(project / "plain.txt", "plain");
  disk.writeLink(in("plain.txt"), "sub/target.txt");
  disk.writeLink(in("fileOut"), "sub/target.txt");
  disk.writeLink(in("new/deeper/made"), "../../outside/file.txt");  // parents made; the text as given
  for (const char* name : {"plain.txt", "fileOut"}) {
    EXPECT_EQ(fs::read_symlink(project / name), "sub/target.txt") << name;
    EXPECT_EQ(disk.linkTarget(in(name)), "sub/target.txt") << name;
  }
  EXPECT_EQ(disk.linkTarget(in("new/deeper/made")), "../../outside/file.txt");
  EXPECT_EQ(Files::read(outside / "file.txt"), "outside file");
  EXPECT_EQ(disk.linkTarget(in("sub/target.txt")), std::nullopt);
  EXPECT_EQ(disk.linkTarget(in("missing")), std::nullopt);
  EXPECT_EQ(disk.linkTarget(in("in/target.txt")), std::nullopt);  // a link on the way is followed

  EXPECT_THROW(disk.writeLink(in("sub"), "x"), FileError);  // a folder stays
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(project / "sub")));
  EXPECT_THROW(disk.writeLink(in("out/made"), "x"), FileError);
  EXPECT_THROW(disk.writeLink(in("plain.txt"), std::string("a\0b", 3)), FileError);
  EXPECT_THROW(LocalFileSystem().writeLink(in("x"), "x"), FileError);
  EXPECT_FALSE(fs::exists(fs::symlink_status(outside / "dir/made")));
  // Nothing of ours is left beside the links.
  for (const auto& entry : fs::directory_iterator(project)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace Kestrel::LocalFileSystemTests
