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
  LocalFileSystem disk;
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
  LocalFileSystem disk;
  EXPECT_TRUE(disk.exists(link));
  disk.remove(link);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));

  disk.write(root + "/d/e/f.txt", "x");
  disk.remove(root + "/d");
  EXPECT_FALSE(disk.exists(root + "/d"));
  disk.remove(root + "/d");  // nothing there: nothing to do
}

}  // namespace
}  // namespace Kestrel::LocalFileSystemTests
