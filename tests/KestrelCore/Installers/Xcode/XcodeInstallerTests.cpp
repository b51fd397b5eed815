#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace Kestrel::XcodeInstallerTests
