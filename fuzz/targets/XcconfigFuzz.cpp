// .xcconfig files from the developer's project, read while deciding which
// build configurations are debug ones. The input is the file every path
// reads as, so each include reaches it again and include cycles are the rule:
// parsing ends, every key has one of the three stored forms, and the debug
// rule answers for any configuration name.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/PBXProjectFile.hpp"
#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"

namespace Kestrel::XcconfigFuzz {
namespace {

constexpr std::string_view projectText =
    "{\n\tobjects = {\n"
    "\t\tROOT = {isa = PBXProject; buildConfigurationList = PL; mainGroup = MG; targets = (T); };\n"
    "\t\tMG = {isa = PBXGroup; children = (CG); sourceTree = \"<group>\"; };\n"
    "\t\tCG = {isa = PBXGroup; children = (F); path = Config; sourceTree = \"<group>\"; };\n"
    "\t\tF = {isa = PBXFileReference; path = App.xcconfig; sourceTree = \"<group>\"; };\n"
    "\t\tT = {isa = PBXNativeTarget; buildConfigurationList = TL; name = App; };\n"
    "\t\tTL = {isa = XCConfigurationList; buildConfigurations = (TD, TR, TS); };\n"
    "\t\tTD = {isa = XCBuildConfiguration; baseConfigurationReference = F; buildSettings = {}; name = Debug; };\n"
    "\t\tTR = {isa = XCBuildConfiguration; baseConfigurationReference = F; buildSettings = {}; name = Release; };\n"
    "\t\tTS = {isa = XCBuildConfiguration; baseConfigurationReference = F; buildSettings = {}; name = \"Ad-Hoc 2\"; };\n"
    "\t\tPL = {isa = XCConfigurationList; buildConfigurations = (PD); };\n"
    "\t\tPD = {isa = XCBuildConfiguration; baseConfigurationReference = F; buildSettings = {}; name = Debug; };\n"
    "\t};\n\trootObject = ROOT;\n}\n";

}  // namespace
}  // namespace Kestrel::XcconfigFuzz

KESTREL_FUZZ_TARGET(Xcconfig) {
  using namespace Kestrel;
  static const PBXProjectFile file{std::string(XcconfigFuzz::projectText)};
  XcodeBuildNature::Resolver resolver(file, "ios", [&](const std::string&) { return std::string(data); });
  const PBXProjectFile::Target target = file.targets().at(0);
  for (const PBXProjectFile::Configuration& configuration : target.configurations) {
    (void)XcodeBuildNature::isDebug(configuration.name, target, resolver);
  }
  const XcodeBuildNature::XcconfigTable& table = resolver.xcconfigCache().at("Config/App.xcconfig");
  for (const auto& [key, value] : table) {
    const std::size_t bracket = key.find('[');
    if (bracket == std::string::npos) continue;
    const std::string_view condition = std::string_view(key).substr(bracket);
    if (condition == "[?]") {
      if (!value.empty()) Fuzz::fail("an unknown condition kept a value");
    } else if (!condition.starts_with("[config=") || !condition.ends_with("]") ||
               condition.find('[', 1) != std::string_view::npos || condition.find(' ') != std::string_view::npos) {
      Fuzz::fail("a condition stored in another form");
    }
    (void)resolver.value(std::string_view(key).substr(0, bracket), target, "Debug");
  }
  // Names are outside input too: the words of each line.
  for (std::size_t start = 0; start < data.size();) {
    const std::size_t end = std::min(data.find('\n', start), data.size());
    const std::vector<std::string> words = XcodeBuildNature::words(data.substr(start, end - start));
    for (const std::string& word : words) {
      if (word.empty()) Fuzz::fail("an empty word");
    }
    start = end + 1;
  }
}
