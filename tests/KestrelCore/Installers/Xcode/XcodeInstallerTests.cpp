#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::XcodeInstallerTests {
namespace {

using TestSupport::XcodeTargetSpec;

bool isIOSApp(const XcodeTargetSpec& spec, const std::string& projectSettings = "") {
  const PBXProjectFile file(TestSupport::xcodeProjectText({spec}, projectSettings));
  const auto targets = file.targets();
  EXPECT_EQ(targets.size(), 1u);
  return XcodeInstaller::isIOSAppTarget(targets.at(0), file);
}

TEST(XcodeInstaller, TheFirstConfigurationThatNamesAPlatformDecides) {
  const std::string app = "com.apple.product-type.application";
  struct Case {
    const char* what;
    XcodeTargetSpec spec;
    std::string projectSettings;
    bool iOS;
  };
  const Case cases[] = {
      {"macOS SDK only", {"A", app, {{"Debug", "SDKROOT = macosx;"}}}, "", false},
      {"iPhone SDK", {"A", app, {{"Debug", "SDKROOT = iphoneos;"}}}, "", true},
      {"no platform at all", {"A", app, {{"Debug", ""}, {"Release", ""}}}, "", true},
      {"no configuration", {"A", app, {}}, "", true},
      {"platforms list an iPhone", {"A", app, {{"Debug", "SUPPORTED_PLATFORMS = \"iphoneos iphonesimulator macosx\";"}}},
       "", true},
      {"platforms beat the SDK",
       {"A", app, {{"Debug", "SDKROOT = iphoneos; SUPPORTED_PLATFORMS = macosx;"}}}, "", false},
      {"a later configuration decides",
       {"A", app, {{"Debug", ""}, {"Release", "SDKROOT = watchos;"}}}, "", false},
      {"the first deciding one wins",
       {"A", app, {{"Debug", "SDKROOT = iphoneos;"}, {"Release", "SDKROOT = macosx;"}}}, "", true},
      {"the project's setting", {"A", app, {{"Debug", ""}}}, "SDKROOT = macosx;", false},
      {"the target's over the project's", {"A", app, {{"Debug", "SDKROOT = iphoneos;"}}}, "SDKROOT = macosx;", true},
      {"a list value decides nothing", {"A", app, {{"Debug", "SUPPORTED_PLATFORMS = (macosx); SDKROOT = iphoneos;"}}},
       "", true},
      {"a framework", {"A", "com.apple.product-type.framework", {{"Debug", "SDKROOT = iphoneos;"}}}, "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isIOSApp(c.spec, c.projectSettings), c.iOS) << c.what;
}

TEST(XcodeInstaller, PackageReferenceCommentNamesTheRepositoryOrFolder) {
  const struct {
    std::string_view isa, body, comment;
  } cases[] = {
      {"XCRemoteSwiftPackageReference", "repositoryURL = \"https://h.example/o/KestrelKit.git\";",
       R"(XCRemoteSwiftPackageReference "KestrelKit")"},
      {"XCRemoteSwiftPackageReference", "repositoryURL = \"https://h.example/o/KestrelKit\";",
       R"(XCRemoteSwiftPackageReference "KestrelKit")"},
      {"XCRemoteSwiftPackageReference", "repositoryURL = \"https://h.example/o/Kit.git.git//\";",
       R"(XCRemoteSwiftPackageReference "Kit.git")"},
      {"XCRemoteSwiftPackageReference", "repositoryURL = \"/\";", R"(XCRemoteSwiftPackageReference "")"},
      {"XCRemoteSwiftPackageReference", "repositoryURL = (a);", R"(XCRemoteSwiftPackageReference "")"},
      // Any isa but the local one is written as a remote reference.
      {"XCSomethingElse", "relativePath = ../Kit;", R"(XCRemoteSwiftPackageReference "")"},
      {"XCLocalSwiftPackageReference", "relativePath = ../Packages/Kit;",
       R"(XCLocalSwiftPackageReference "../Packages/Kit")"},
      {"XCLocalSwiftPackageReference", "", R"(XCLocalSwiftPackageReference "")"},
  };
  for (const auto& c : cases) {
    const PBXProjectFile file("{objects = {R = {isa = " + std::string(c.isa) + "; " + std::string(c.body) + "}; };}");
    EXPECT_EQ(XcodeInstaller::packageReferenceComment(c.isa, *file.objects().at("R").value), c.comment) << c.body;
  }
}

TEST(XcodeInstaller, LinksFrameworkOnlyInTheExactForms) {
  using Words = std::vector<std::string>;
  const struct {
    Words words;
    bool links;
  } cases[] = {
      {{"-ObjC", "-framework", "KestrelKit"}, true},
      {{"-framework KestrelKit"}, true},
      {{"-framework", "-ObjC", "KestrelKit"}, false},
      {{"-framework  KestrelKit"}, false},
      {{"-framework", "KestrelKitExtras"}, false},
      {{"-framework", "kestrelkit"}, false},
      {{"KestrelKit", "-framework"}, false},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(XcodeInstaller::linksFramework(c.words, "KestrelKit"), c.links);
  EXPECT_EQ(XcodeInstaller::exclusionNames("KestrelKit"),
            (std::array<std::string, 2>{"KestrelKit.framework", "KestrelKit.o"}));
}

TEST(XcodeInstaller, ProjectRelativePathDropsOneLeadingRootVariable) {
  const struct {
    std::optional<std::string_view> value;
    std::optional<std::string> path;
  } cases[] = {
      {" \t$(SRCROOT)/App/Info.plist  ", "App/Info.plist"},
      {"App/Info.plist", "App/Info.plist"},
      {"${SRCROOT}/A.plist", "A.plist"},
      {"$(PROJECT_DIR)/A.plist", "A.plist"},
      {"${PROJECT_DIR}/A.plist", "A.plist"},
      {"$SRCROOT/A.plist", "A.plist"},
      // The prefixes come off in their order, each at most once.
      {"$(SRCROOT)/$(PROJECT_DIR)/A.plist", "A.plist"},
      {"$(PROJECT_DIR)/$(SRCROOT)/A.plist", std::nullopt},
      {"$(SRCROOT)/$(SRCROOT)/A.plist", std::nullopt},
      {"$(TARGET_NAME)/Info.plist", std::nullopt},
      {"App/$(CONFIGURATION).plist", std::nullopt},
      {"$(SRCROOT)/", ""},
      {" \t ", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XcodeInstaller::projectRelativePath(c.value), c.path) << c.value.value_or("<none>");
  }
}

}  // namespace
}  // namespace Kestrel::XcodeInstallerTests
