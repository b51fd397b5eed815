/*
 * Tests BridgeVersion: versionFromPlist reads CFBundleShortVersionString from XML and binary
 * property lists and gives nothing for each of the unusable files tried here; candidates lists the
 * bundle's Info.plist, then the system and home Applications folders; lookup takes the first
 * candidate that gives a string, else "unknown". Each test works in its own folder made by mkdtemp
 * and removed in TearDown.
 */
#include "bridge/BridgeVersion.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace Kestrel::BridgeVersionTests {
namespace {

namespace fs = std::filesystem;

enum class Format { xml, binary };

class BridgeVersionTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bridge-version-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so pattern then names the folder it created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  static void writeBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // anything reads it.
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Writes `node` (taking ownership) as a property list.
  static void writePlist(const fs::path& path, plist_t node, Format format) {
    char* data = nullptr;
    uint32_t length = 0;
    if (format == Format::xml) {
      plist_to_xml(node, &data, &length);
      writeBytes(path, std::string(data, length));
      plist_to_xml_free(data);
    } else {
      plist_to_bin(node, &data, &length);
      writeBytes(path, std::string(data, length));
      plist_to_bin_free(data);
    }
    plist_free(node);
  }

  // Takes ownership of `value`; pass a freshly made node that nothing else frees.
  static plist_t dictWith(plist_t value) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("dev.quibo"));
    plist_dict_set_item(dict, "CFBundleShortVersionString", value);
    return dict;
  }

  fs::path root_;
};

TEST_F(BridgeVersionTest, ReadsXmlAndBinaryDictionaries) {
  for (Format format : {Format::xml, Format::binary}) {
    fs::path path = root_ / (format == Format::xml ? "xml.plist" : "bin.plist");
    writePlist(path, dictWith(plist_new_string("2.4.1")), format);
    EXPECT_EQ(BridgeVersion::versionFromPlist(path), "2.4.1");
  }
}

TEST_F(BridgeVersionTest, RejectsUnusableFiles) {
  // Each file is unusable in its own way: a number as the version, an array at the root, no
  // version key, broken binary bytes, unclosed XML and an empty file.
  writePlist(root_ / "number.plist", dictWith(plist_new_uint(3)), Format::binary);
  plist_t array = plist_new_array();
  plist_array_append_item(array, plist_new_string("2.4.1"));
  writePlist(root_ / "array.plist", array, Format::xml);
  plist_t other = plist_new_dict();
  plist_dict_set_item(other, "CFBundleVersion", plist_new_string("77"));
  writePlist(root_ / "nokey.plist", other, Format::xml);
  writeBytes(root_ / "garbage.plist", "bplist00\x01\x02 not really");
  writeBytes(root_ / "text.plist", "<plist><dict><key>CFBundleShortVersionString</key>");
  writeBytes(root_ / "empty.plist", "");
  // A valid plist padded beyond the size cap is never read.
  {
    plist_t big = dictWith(plist_new_string("9.9"));
    // The padding alone is maxPlistBytes long, so the whole file is over the cap whatever else it
    // holds.
    plist_dict_set_item(big, "Padding", plist_new_string(std::string(BridgeVersion::maxPlistBytes, 'x').c_str()));
    writePlist(root_ / "big.plist", big, Format::xml);
  }
  fs::create_directories(root_ / "dir.plist");
  // The fifo has no writer, so the test only finishes if versionFromPlist does not wait on it.
  ASSERT_EQ(::mkfifo((root_ / "fifo.plist").c_str(), 0600), 0);

  for (const char* name : {"number.plist", "array.plist", "nokey.plist", "garbage.plist", "text.plist",
                           "empty.plist", "big.plist", "dir.plist", "fifo.plist", "missing.plist"}) {
    EXPECT_EQ(BridgeVersion::versionFromPlist(root_ / name), std::nullopt) << name;
  }
}

TEST_F(BridgeVersionTest, CandidatesAreTheBundleThenBothApplicationFolders) {
  // The program reached through a symbolic link and a relative path still
  // finds the Info.plist of the bundle it really lives in.
  fs::path program = root_ / "QUIBO.app/Contents/MacOS/quibo-mcp";
  writeBytes(program, "#!/bin/sh\n");
  fs::create_directories(root_ / "bin");
  fs::create_symlink(program, root_ / "bin/quibo-mcp");

  fs::path previous = fs::current_path();
  // The relative program path resolves against this folder; the old working folder is restored
  // right after.
  fs::current_path(root_);
  auto paths = BridgeVersion::candidates("bin/quibo-mcp", "/home/dev");
  fs::current_path(previous);

  ASSERT_EQ(paths.size(), 3u);
  // canonical because the temporary folder may itself lie behind a symbolic link; the bundle is
  // found through the link from bin, two levels up from Contents/MacOS.
  EXPECT_EQ(paths[0], fs::canonical(root_) / "QUIBO.app/Contents/Info.plist");
  EXPECT_EQ(paths[1], fs::path("/Applications/QUIBO.app/Contents/Info.plist"));
  EXPECT_EQ(paths[2], fs::path("/home/dev/Applications/QUIBO.app/Contents/Info.plist"));
}

TEST_F(BridgeVersionTest, LookupUsesTheFirstCandidateThatGivesAString) {
  fs::path home = root_ / "home";
  fs::path program = root_ / "QUIBO.app/Contents/MacOS/quibo-mcp";
  fs::path bundlePlist = root_ / "QUIBO.app/Contents/Info.plist";
  fs::path homePlist = home / "Applications/QUIBO.app/Contents/Info.plist";
  writeBytes(program, "");
  // A system-wide bundle is the second candidate and would answer before the home one.
  if (fs::exists("/Applications/QUIBO.app/Contents/Info.plist")) {
    GTEST_SKIP() << "an application is installed system-wide";
  }

  // No Info.plist exists yet, so every candidate misses.
  EXPECT_EQ(BridgeVersion::lookup(program.string(), home.string()), "unknown");

  writePlist(homePlist, dictWith(plist_new_string("1.0")), Format::xml);
  EXPECT_EQ(BridgeVersion::lookup(program.string(), home.string()), "1.0");

  // A bundle Info.plist with a non-string version falls through to home.
  writePlist(bundlePlist, dictWith(plist_new_uint(2)), Format::binary);
  EXPECT_EQ(BridgeVersion::lookup(program.string(), home.string()), "1.0");

  // A string version in the bundle wins over the home one.
  writePlist(bundlePlist, dictWith(plist_new_string("2.0")), Format::binary);
  EXPECT_EQ(BridgeVersion::lookup(program.string(), home.string()), "2.0");

  EXPECT_EQ(BridgeVersion::lookup("", (root_ / "nowhere").string()), "unknown");
}

}  // namespace
}  // namespace Kestrel::BridgeVersionTests
