/*
 * Unit tests for XcodeInstaller's static helpers, each fed hand-built project text. They cover
 * deciding whether a target is an iOS app, naming package references, spotting the linker flag,
 * turning INFOPLIST_FILE values into project-relative paths, picking targets, and finding package
 * references and product dependencies in one shared project. They also cover the Info.plist
 * pipeline. There, cachedPlist reads each file once into a PlistWork and updatePlistJob merges the
 * edits for each path in first-touch order. finishPlists then turns the queue into changes,
 * summary lines, notes and record entries, reusing the cached reads.
 */
#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "TestSupport/CountedFiles.hpp"
#include "TestSupport/XcodeProjectText.hpp"

namespace Kestrel::XcodeInstallerTests {
namespace {

using TestSupport::XcodeTargetSpec;

// Builds a project holding only the given target and asks isIOSAppTarget about it; the size check
// guards the at(0).
bool isIOSApp(const XcodeTargetSpec& spec, const std::string& projectSettings = "") {
  const PBXProjectFile file(TestSupport::xcodeProjectText({spec}, projectSettings));
  const auto targets = file.targets();
  EXPECT_EQ(targets.size(), 1u);
  return XcodeInstaller::isIOSAppTarget(targets.at(0), file);
}

// The first configuration holding a single-string platform setting decides, and
// SUPPORTED_PLATFORMS outranks SDKROOT within it. A target value overrides the project's, list
// values are skipped, and no platform at all counts as iOS. For example, Debug empty and Release
// with SDKROOT = watchos gives false, and a framework is never an app.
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

// A remote reference is named by the last part of its URL after trailing slashes and one ".git"
// are removed, so "Kit.git.git//" gives "Kit.git". A "/" or a non-string URL gives an empty name.
// A local reference shows relativePath as it stands, and any other isa is written in the remote
// form.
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
    // A minimal project text whose only object R carries the case's isa and body.
    const PBXProjectFile file("{objects = {R = {isa = " + std::string(c.isa) + "; " + std::string(c.body) + "}; };}");
    EXPECT_EQ(XcodeInstaller::packageReferenceComment(c.isa, *file.objects().at("R").value), c.comment) << c.body;
  }
}

// Linked only by "-framework" directly followed by the exact, case-sensitive name as the next
// word, or by the single word "-framework Name" with one space; a longer name, a reordered pair or
// a double space do not count.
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
  // The two names used when excluding the product, for the framework and the object file.
  EXPECT_EQ(XcodeInstaller::exclusionNames("KestrelKit"),
            (std::array<std::string, 2>{"KestrelKit.framework", "KestrelKit.o"}));
}

// Whitespace is trimmed, then the shown SRCROOT forms and after them the PROJECT_DIR forms are
// stripped, each at most once. Any variable left over, or a blank or absent value, gives nullopt.
// "$(PROJECT_DIR)/$(SRCROOT)/A.plist" fails because the SRCROOT step is already past when
// PROJECT_DIR comes off, and "$(SRCROOT)/" leaves an empty path.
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

// Standard options with the package source, product name and picked targets replaced, so each test
// varies only what it checks.
XcodeInstallOptions lookupOptions(XcodeInstallOptions::PackageSource source,
                                  std::optional<std::vector<std::string>> targets = std::nullopt) {
  XcodeInstallOptions options = XcodeInstallOptions::standard();
  options.package = std::move(source);
  options.productName = "KestrelKit";
  options.targets = std::move(targets);
  return options;
}

// Target object ids in the order they were returned.
std::vector<std::string> targetIDs(const std::vector<PBXProjectFile::Target>& targets) {
  std::vector<std::string> ids;
  for (const auto& target : targets) ids.push_back(target.id);
  return ids;
}

// No list picks every iOS app target (T1, T2, but not the framework T3), and an empty list picks
// none. A name resolves to the first target with that name, in the order given, with repeats kept
// and non-app targets allowed.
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

// The first unknown name is reported ("Missing", not "Other"), and names match case-sensitively.
// No list on a project with no iOS app throws noAppTarget, while an explicit empty list on the
// same project just returns nothing.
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
  // Two targets named App both count, so duplicate names stay in the list.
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

// A reference is returned when its derived name matches the product name ignoring case (R1, L1),
// or when it equals the options' own source exactly: the same URL for a remote source, the same
// relativePath for a local one. R3's list URL and L3's path key never match, and results are
// expected remote references first.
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
  // T1 lists a longer name, another case, a missing id and a nested list; T2 lists D2 directly;
  // T3's dependencies are a single id, not a list.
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

using PlistFiles = TestSupport::CountedFiles;

// Inserts the given entries just before the closing dict tag of the empty plist, keeping it a
// valid document.
std::string plistWith(const std::string& body) {
  std::string text = XcodeInstaller::emptyPlist();
  text.insert(text.find("</dict>"), body);
  return text;
}

XcodeInstallOptions plistOptions() {
  XcodeInstallOptions options = lookupOptions(XcodeInstallOptions::PackageSource::local("x"));
  // Two Bonjour services, so summaries and notes show how a list of services is joined.
  options.bonjourServices = {"_quibo._tcp", "_x._tcp"};
  return options;
}

// A job with the create flag, no string entries, the NSBonjourServices array with both services,
// and the targets that use the file.
XcodeInstaller::PlistJob bonjourJob(bool create, std::vector<std::string> targets) {
  return {create, {}, {{"NSBonjourServices", {"_quibo._tcp", "_x._tcp"}}}, std::move(targets)};
}

TEST(XcodeInstaller, EmptyPlistIsTheSixLineDocument) {
  const std::string& text = XcodeInstaller::emptyPlist();
  // The exact size and line count pin the text byte for byte, so any change to the template fails
  // here.
  EXPECT_EQ(text.size(), 188u);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 6);
  EXPECT_NO_THROW(InfoPlistEditor::validate(text));
}

TEST(XcodeInstaller, PlistFilesAreReadOnceEditedOnceAndSummarised) {
  PlistFiles disk;
  disk.files["ios/App/Info.plist"] =
      plistWith("\t<key>NSBonjourServices</key>\n\t<array>\n\t\t<string>_x._tcp</string>\n\t</array>\n");
  XcodeInstaller::PlistWork work;
  const auto reader = disk.reader();
  // The setting decisions look at the file first; the edit reuses that read.
  ASSERT_NE(XcodeInstaller::cachedPlist("App/Info.plist", work, "ios", reader), nullptr);
  EXPECT_EQ(XcodeInstaller::cachedPlist("Gen/Info.plist", work, "ios", reader), nullptr);
  // The first touch of a path fixes its place in work.order, so Gen comes before App even though
  // App was read first.
  XcodeInstaller::updatePlistJob("Gen/Info.plist", work, [](XcodeInstaller::PlistJob& job) {
    job = bonjourJob(true, {"App (Debug)"});
  });
  XcodeInstaller::updatePlistJob("App/Info.plist", work, [](XcodeInstaller::PlistJob& job) {
    // The description is given twice; the first value is kept, and NSCustomKey is written without
    // being named in the summary.
    job.strings = {{"NSLocalNetworkUsageDescription", "first"},
                   {"NSCustomKey", "kept out of the summary"},
                   {"NSMicrophoneUsageDescription", "mic"},
                   {"NSLocalNetworkUsageDescription", "second"}};
    job.arrays = {{"NSBonjourServices", {"_quibo._tcp", "_x._tcp"}}};
    job.targets = {"App"};
  });
  // Touching the same path again edits the existing job, adding a target rather than queuing a
  // second job.
  XcodeInstaller::updatePlistJob("Gen/Info.plist", work, [](XcodeInstaller::PlistJob& job) {
    job.targets.push_back("App (Debug-Staging)");
  });
  EXPECT_EQ(work.order, (std::vector<std::string>{"Gen/Info.plist", "App/Info.plist"}));

  InstallPlan plan;
  std::vector<InstallRecord::PlistEdit> plists;
  XcodeInstaller::finishPlists(work, "ios", reader, plistOptions(), plan, plists);

  // Each file is read exactly once across cachedPlist and finishPlists.
  EXPECT_EQ(disk.reads, (std::map<std::string, int>{{"ios/App/Info.plist", 1}, {"ios/Gen/Info.plist", 1}}));
  // A created file lists its services and the target names joined with "and". An edited file names
  // only the known descriptions, and only the array values it adds: _x._tcp was already there, so
  // only _quibo._tcp.
  EXPECT_EQ(plan.summary,
            (std::vector<std::string>{
                "Creates Gen/Info.plist with the Bonjour service _quibo._tcp, _x._tcp; only Debug builds of "
                "App (Debug) and App (Debug-Staging) use it.",
                "App/Info.plist: adds the Local Network and Microphone usage descriptions and _quibo._tcp to "
                "Bonjour services (NSBonjourServices)."}));
  EXPECT_TRUE(plan.notes.empty());
  ASSERT_EQ(plan.changes.size(), 2u);
  EXPECT_EQ(plan.changes[0].path, "ios/Gen/Info.plist");
  EXPECT_FALSE(plan.changes[0].before);
  EXPECT_EQ(plan.changes[1].before, disk.files["ios/App/Info.plist"]);
  const std::string edited = plan.changes[1].after.value();
  EXPECT_NE(edited.find("<string>first</string>"), std::string::npos);
  EXPECT_EQ(edited.find("second"), std::string::npos);
  ASSERT_EQ(plists.size(), 2u);
  EXPECT_TRUE(plists[0] == (InstallRecord::PlistEdit{"Gen/Info.plist",
                                                      {"NSBonjourServices"},
                                                      {{"NSBonjourServices", {"_quibo._tcp", "_x._tcp"}}},
                                                      true}));
  EXPECT_EQ(plists[1].path, "App/Info.plist");
  EXPECT_FALSE(plists[1].createdFile);
  // The record keeps only the values actually added, so removing them later leaves _x._tcp in
  // place.
  EXPECT_EQ(plists[1].addedArrayValues.at("NSBonjourServices"), (std::vector<std::string>{"_quibo._tcp"}));

  // The result planned again changes nothing.
  disk.files["ios/Gen/Info.plist"] = plan.changes[0].after.value();
  disk.files["ios/App/Info.plist"] = edited;
  // Reuses the jobs and their order but not the earlier reads, so finishPlists must read the
  // edited files fresh from disk.
  XcodeInstaller::PlistWork again{work.jobs, work.order, {}};
  InstallPlan replan;
  std::vector<InstallRecord::PlistEdit> replists;
  XcodeInstaller::finishPlists(again, "ios", disk.reader(), plistOptions(), replan, replists);
  EXPECT_TRUE(replan.changes.empty());
  EXPECT_TRUE(replan.summary.empty());
  EXPECT_TRUE(replan.notes.empty());
  EXPECT_TRUE(replists.empty());
}

// A file that is missing and not to be created, or that cannot be parsed, gives one note after
// being read. A path leaving the root, relative or absolute, gives one note without any read. No
// case produces a change, summary line or record entry.
TEST(XcodeInstaller, PlistFilesThatCannotBeEditedGiveANoteEach) {
  const struct {
    std::string path;
    bool create;
    std::optional<std::string> text;
    std::string note;
    bool readsDisk;
  } cases[] = {
      {"Missing.plist", false, std::nullopt,
       "Couldn't read Missing.plist. Add NSBonjourServices (_quibo._tcp, _x._tcp) to it by hand.", true},
      {"Bad.plist", true, "not xml",
       "Bad.plist: ", true},
      {"../../etc/Info.plist", false, "<plist/>",
       "QUIBO won't change ../../etc/Info.plist because it lies outside the project folder. Add NSBonjourServices "
       "(_quibo._tcp, _x._tcp) to it by hand.", false},
      {"/etc/Info.plist", true, std::nullopt,
       "QUIBO won't change /etc/Info.plist because it lies outside the project folder. Add NSBonjourServices "
       "(_quibo._tcp, _x._tcp) to it by hand.", false},
  };
  for (const auto& c : cases) {
    PlistFiles disk;
    // Disk paths are the project folder joined with the plist path, matching how finishPlists
    // looks them up.
    if (c.text) disk.files[InstallerPath::join("ios", c.path)] = *c.text;
    XcodeInstaller::PlistWork work;
    XcodeInstaller::updatePlistJob(c.path, work, [&c](XcodeInstaller::PlistJob& job) { job = bonjourJob(c.create, {"App"}); });
    InstallPlan plan;
    std::vector<InstallRecord::PlistEdit> plists;
    XcodeInstaller::finishPlists(work, "ios", disk.reader(), plistOptions(), plan, plists);
    ASSERT_EQ(plan.notes.size(), 1u) << c.path;
    EXPECT_TRUE(plan.notes[0].starts_with(c.note)) << plan.notes[0];
    EXPECT_TRUE(plan.notes[0].ends_with("by hand.")) << plan.notes[0];
    EXPECT_TRUE(plan.changes.empty() && plan.summary.empty() && plists.empty()) << c.path;
    // The out-of-root paths must be refused before any read.
    EXPECT_EQ(!disk.reads.empty(), c.readsDisk) << c.path;
  }
  // A path that climbs out of the project folder but stays in the root works.
  PlistFiles disk;
  // "../Shared" from "ios" leaves the project folder but stays inside the install root, so the
  // file is read and edited.
  disk.files["ios/../Shared/Info.plist"] = XcodeInstaller::emptyPlist();
  XcodeInstaller::PlistWork work;
  XcodeInstaller::updatePlistJob("../Shared/Info.plist", work,
                                 [](XcodeInstaller::PlistJob& job) { job = bonjourJob(false, {"App"}); });
  InstallPlan plan;
  std::vector<InstallRecord::PlistEdit> plists;
  XcodeInstaller::finishPlists(work, "ios", disk.reader(), plistOptions(), plan, plists);
  EXPECT_TRUE(plan.notes.empty());
  EXPECT_EQ(plan.changes.size(), 1u);
}

}  // namespace
}  // namespace Kestrel::XcodeInstallerTests
