// package.json files read from the user's project. Checked: reading never
// fails but with the installer's parse error; the entry file chosen never
// reaches outside the project; planning fails only with the installer's
// errors; and pointing "main" elsewhere keeps a JSON
// file JSON, whatever the new value holds.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"
#include "KestrelProtocol/Support/UntypedJSON.hpp"

KESTREL_FUZZ_TARGET(ReactNativePackageJSON) {
  using namespace Kestrel;
  {
    // The plan and the status of a project that has nothing but this file.
    const ReactNativeInstaller installer(ReactNativeInstaller::releaseURL("0.1.8"));
    const ReactNativeInstaller::Project project{.directory = ".", .packageJSON = std::string(data)};
    const auto none = [](const std::string&) { return std::optional<std::string>(); };
    (void)installer.status(project, none);
    try {
      (void)installer.plan(project, none);
    } catch (const InstallerError&) {
    }
  }
  nlohmann::json package;
  try {
    package = ReactNativeInstaller::parsePackageJSON(data);
  } catch (const InstallerError& error) {
    if (error.errorCase() != InstallerError::Case::parse) Fuzz::fail("a failure of another kind");
    return;
  }
  const auto everything = [](const std::string&) { return true; };
  if (const std::optional<std::string> entry = ReactNativeInstaller::findEntry(package, everything)) {
    if (InstallerPath::leavesFolder(*entry)) Fuzz::fail("an entry file outside the project");
    if (ReactNativeInstaller::outsideMain(package)) Fuzz::fail("an entry file for a \"main\" outside the project");
  }
  (void)ReactNativeInstaller::packageEntry(package);
  const nlohmann::json dependencies = ReactNativeInstaller::dependencies(package);
  const auto spec = dependencies.find(std::string(ReactNativeInstaller::packageName));
  if (spec != dependencies.end() && spec->is_string()) (void)ReactNativeInstaller::source(spec->get<std::string>());

  const auto main = package.find("main");
  if (main == package.end() || !main->is_string()) return;
  const std::string from = main->get<std::string>();
  for (const std::string& to : {std::string("index.js"), std::string(data.substr(0, 24))}) {
    const std::optional<std::string> rewritten = ReactNativeInstaller::settingMain(data, from, to);
    if (!rewritten) continue;
    try {
      if (!UntypedJSON::parse(*rewritten).is_object()) Fuzz::fail("the rewritten package.json is no object");
    } catch (const std::exception&) {
      Fuzz::fail("the rewritten package.json is no JSON");
    }
  }
}
