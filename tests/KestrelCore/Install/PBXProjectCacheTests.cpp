/*
 * Checks that PBXProjectCache parses each distinct project text at most once, using
 * PBXProjectFile's global parse counter, which is measured as differences from a starting value. A
 * parsed text keeps its tree at a stable address. Checking a text alone keeps no tree, and a
 * failing text reports the same message every time without being parsed again.
 */
#include "KestrelCore/Install/PBXProjectCache.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "TestSupport/InstallerFailure.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::PBXProjectCacheTests {
namespace {

using TestSupport::installerFailure;

TEST(PBXProjectCache, ParsesEachTextOnceAndFailsAlikeEveryTime) {
  const std::string text = TestSupport::xcodeProjectText({TestSupport::XcodeTargetSpec{}});
  std::string edited = text;
  // "name = App;" is 11 characters and the replacement has the same length, so the two texts
  // differ only in their bytes.
  edited.replace(edited.find("name = App;"), 11, "name = Ppa;");  // same size, other bytes
  const std::string broken = text.substr(0, text.size() / 2);

  PBXProjectCache projects;
  const std::uint64_t before = PBXProjectFile::parseCount();
  const PBXProjectFile& first = projects.parsed(text);
  // A fresh copy of the text returns the same object, so entries are found by content. Checking
  // the text afterwards parses nothing more.
  EXPECT_EQ(&projects.parsed(std::string(text)), &first);
  projects.check(text);
  EXPECT_EQ(PBXProjectFile::parseCount() - before, 1u);

  // A checked text keeps no tree, and is parsed again only for one.
  projects.check(edited);
  projects.check(edited);
  EXPECT_EQ(PBXProjectFile::parseCount() - before, 2u);
  // Asking for the tree of a text that was only checked costs one more parse; after that, the same
  // tree is returned.
  EXPECT_EQ(projects.parsed(edited).targets().front().name, "Ppa");
  EXPECT_EQ(&projects.parsed(edited), &projects.parsed(edited));
  // The first reference still names App after more entries are added.
  EXPECT_EQ(first.targets().front().name, "App");
  EXPECT_EQ(PBXProjectFile::parseCount() - before, 3u);

  // Half a project text fails to parse. check, parsed and a repeat check all give the same
  // message, and the counter shows only one parse for it.
  const std::string message = installerFailure([&] { projects.check(broken); });
  EXPECT_NE(message, "(no error)");
  EXPECT_EQ(installerFailure([&] { (void)projects.parsed(broken); }), message);
  EXPECT_EQ(installerFailure([&] { projects.check(broken); }), message);
  EXPECT_EQ(PBXProjectFile::parseCount() - before, 4u);
}

}  // namespace
}  // namespace Kestrel::PBXProjectCacheTests
