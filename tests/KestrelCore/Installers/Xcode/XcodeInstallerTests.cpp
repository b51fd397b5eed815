#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/Install/InstallerError.hpp"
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

// Two targets named App (the second already depends on the helper), a
// framework, and package references of every shape, a local one first.
const std::string lookupProject = R"(// !$*UTF8*$!
{
	objects = {
		L1 = {isa = XCLocalSwiftPackageReference; relativePath = ../kestrelkit; };
		R1 = {isa = XCRemoteSwiftPackageReference; repositoryURL = "https://h.example/o/kestrelKIT.git"; };
		R2 = {isa = XCRemoteSwiftPackageReference; repositoryURL = "https://h.example/o/Other.git"; };
		R3 = {isa = XCRemoteSwiftPackageReference; repositoryURL = (KestrelKit); };
		L2 = {isa = XCLocalSwiftPackageReference; relativePath = ../Vendor/Helper; };
		L3 = {isa = XCLocalSwiftPackageReference; path = ../KestrelKit; };
		D1 = {isa = XCSwiftPackageProductDependency; productName = KestrelKitExtras; };
		D2 = {isa = XCSwiftPackageProductDependency; productName = KestrelKit; };
		D3 = {isa = XCSwiftPackageProductDependency; productName = kestrelkit; };
		T1 = {isa = PBXNativeTarget; name = App; productType = "com.apple.product-type.application"; packageProductDependencies = (D1, D3, Missing, (D2)); };
		T2 = {isa = PBXNativeTarget; name = App; productType = "com.apple.product-type.application"; packageProductDependencies = (D1, D2); };
		T3 = {isa = PBXNativeTarget; name = Kit; productType = "com.apple.product-type.framework"; packageProductDependencies = D2; };
		P = {isa = PBXProject; targets = (T1, T2, T3); };
	};
	rootObject = P;
}
)";

XcodeInstallOptions lookupOptions(XcodeInstallOptions::PackageSource source,
                                  std::optional<std::vector<std::string>> targets = std::nullopt) {
  XcodeInstallOptions options = XcodeInstallOptions::standard();
  options.package = std::move(source);
  options.productName = "KestrelKit";
  options.targets = std::move(targets);
  return options;
}

std::vector<std::string> targetIDs(const std::vector<PBXProjectFile::Target>& targets) {
  std::vector<std::string> ids;
  for (const auto& target : targets) ids.push_back(target.id);
  return ids;
}

TEST(XcodeInstaller, SelectedTargetsByNameOrEveryIOSApp) {
  using Names = std::optional<std::vector<std::string>>;
  const PBXProjectFile file(lookupProject);
  const struct {
    Names names;
    std::vector<std::string> ids;
  } cases[] = {
      {std::nullopt, {"T1", "T2"}},
      {Names{std::vector<std::string>{}}, {}},
      {Names{{"App"}}, {"T1"}},
      {Names{{"Kit", "App", "App"}}, {"T3", "T1", "T1"}},
  };
  for (const auto& c : cases) {
    const auto options = lookupOptions(XcodeInstallOptions::PackageSource::local("x"), c.names);
    EXPECT_EQ(targetIDs(XcodeInstaller::selectedTargets(file, options)), c.ids);
  }
}

TEST(XcodeInstaller, SelectedTargetsFailOnTheFirstMissingNameOrNoApp) {
  using Names = std::optional<std::vector<std::string>>;
  const PBXProjectFile file(lookupProject);
  const PBXProjectFile frameworkOnly(
      TestSupport::xcodeProjectText({{"Kit", "com.apple.product-type.framework", {{"Debug", "SDKROOT = iphoneos;"}}}}));
  const struct {
    const PBXProjectFile* file;
    Names names;
    InstallerError::Case error;
    std::string payload;
  } cases[] = {
      {&file, Names{{"App", "Missing", "Other"}}, InstallerError::Case::unknownTarget, "Missing"},
      {&file, Names{{"app"}}, InstallerError::Case::unknownTarget, "app"},
      {&frameworkOnly, std::nullopt, InstallerError::Case::noAppTarget, ""},
  };
  for (const auto& c : cases) {
    const auto options = lookupOptions(XcodeInstallOptions::PackageSource::local("x"), c.names);
    try {
      XcodeInstaller::selectedTargets(*c.file, options);
      ADD_FAILURE() << c.payload;
    } catch (const InstallerError& error) {
      EXPECT_EQ(error.errorCase(), c.error);
      EXPECT_EQ(error.payload(), c.payload);
    }
  }
  EXPECT_TRUE(XcodeInstaller::selectedTargets(frameworkOnly, lookupOptions(XcodeInstallOptions::PackageSource::local("x"),
                                                                           Names{std::vector<std::string>{}}))
                  .empty());
}

TEST(XcodeInstaller, AppTargetsListsIOSAppsOrPassesTheParseErrorOn) {
  EXPECT_EQ(XcodeInstaller::appTargets(lookupProject), (std::vector<std::string>{"App", "App"}));
  EXPECT_TRUE(XcodeInstaller::appTargets(TestSupport::xcodeProjectText(
                                             {{"Kit", "com.apple.product-type.framework", {{"Debug", ""}}}}))
                  .empty());
  try {
    XcodeInstaller::appTargets("not a project {");
    ADD_FAILURE();
  } catch (const InstallerError& error) {
    EXPECT_EQ(error.errorCase(), InstallerError::Case::parse);
  }
}

TEST(XcodeInstaller, PackageReferencesHoldTheProductNameOrEqualTheOptionsOwnSource) {
  using Source = XcodeInstallOptions::PackageSource;
  using Ref = XcodeInstaller::PackageRef;
  const PBXProjectFile file(lookupProject);
  const Ref r1{"R1", R"(XCRemoteSwiftPackageReference "kestrelKIT")"};
  const Ref r2{"R2", R"(XCRemoteSwiftPackageReference "Other")"};
  const Ref l1{"L1", R"(XCLocalSwiftPackageReference "../kestrelkit")"};
  const Ref l2{"L2", R"(XCLocalSwiftPackageReference "../Vendor/Helper")"};
  const struct {
    const char* what;
    Source source;
    std::vector<Ref> refs;
  } cases[] = {
      {"another url", Source::remote("https://h.example/o/Elsewhere", "1.0.0"), {r1, l1}},
      {"its own url", Source::remote("https://h.example/o/Other.git", "1.0.0"), {r1, r2, l1}},
      {"a url differing in case", Source::remote("https://h.example/o/other.git", "1.0.0"), {r1, l1}},
      {"its own path", Source::local("../Vendor/Helper"), {r1, l1, l2}},
      {"a remote url as a local path", Source::local("https://h.example/o/Other.git"), {r1, l1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XcodeInstaller::packageReference(file, lookupOptions(c.source)), c.refs) << c.what;
  }
}

TEST(XcodeInstaller, ProductDependencyNeedsTheExactProductName) {
  const PBXProjectFile file(lookupProject);
  const auto targets = file.targets();
  ASSERT_EQ(targets.size(), 3u);
  const auto options = lookupOptions(XcodeInstallOptions::PackageSource::local("x"));
  // T1 lists a longer name, another case, a missing id and a nested list.
  EXPECT_FALSE(XcodeInstaller::productDependency(targets[0], file, options));
  EXPECT_TRUE(XcodeInstaller::productDependency(targets[1], file, options));
  // A single id, not a list.
  EXPECT_FALSE(XcodeInstaller::productDependency(targets[2], file, options));
}

}  // namespace
}  // namespace Kestrel::XcodeInstallerTests
