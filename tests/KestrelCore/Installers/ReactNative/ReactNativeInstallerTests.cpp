/*
 * Tests how the installer picks a package manager from lockfiles and package.json's
 * "packageManager" field, and how it merges and reads the dependency maps. Each table case runs
 * through both packageManager and detectPackageManager, which must agree. The dependency test pins
 * which map wins on a shared name and how wrongly typed fields are treated.
 */
#include "KestrelCore/Installers/ReactNative/ReactNativeInstaller.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Kestrel::ReactNativeInstallerTests {
namespace {

using Manager = ReactNativeInstaller::PackageManager;
using Files = std::set<std::string, std::less<>>;

TEST(ReactNativeInstaller, PackageManagerFieldBeforeLockfiles) {
  struct Case {
    Files files;
    std::optional<std::string> field;
    Manager expected;
  };
  // The lockfile cases trace the precedence bun over pnpm over yarn over npm: yarn.lock and
  // pnpm-lock.yaml together give pnpm, and npm is used when there are none. A field naming a known
  // manager wins over any lockfile, case-insensitively and with or without "@version". An unknown
  // name ("deno@2", "pnpmx") or an empty field falls back to the lockfiles.
  const Case cases[] = {
      {{}, std::nullopt, Manager::npm},
      {{"package-lock.json", "yarn.lock"}, std::nullopt, Manager::yarn},
      {{"yarn.lock", "pnpm-lock.yaml"}, std::nullopt, Manager::pnpm},
      {{"pnpm-lock.yaml", "bun.lock"}, std::nullopt, Manager::bun},
      {{"bun.lockb"}, std::nullopt, Manager::bun},
      {{"yarn.lock"}, "pnpm@9.1.0", Manager::pnpm},
      {{"bun.lockb"}, "Yarn", Manager::yarn},
      {{"bun.lockb"}, "NPM@10", Manager::npm},
      {{"yarn.lock"}, "deno@2", Manager::yarn},
      {{"yarn.lock"}, "pnpmx", Manager::yarn},
      {{"yarn.lock"}, "", Manager::yarn},
      {{}, "yarn@", Manager::yarn},
      {{"pnpm-lock.yaml"}, "npm", Manager::npm},
  };
  for (const Case& c : cases) {
    // The field is streamed so a failing case can be told apart; "(none)" marks an absent field.
    EXPECT_EQ(ReactNativeInstaller::packageManager(c.files, c.field), c.expected) << c.field.value_or("(none)");
    EXPECT_EQ(ReactNativeInstaller::detectPackageManager(c.files, c.field), c.expected);
  }
  // Unlike the field parsing above, fromRawValue is case-sensitive: "NPM" gives no value.
  EXPECT_EQ(fromRawValue<Manager>("NPM"), std::nullopt);
  EXPECT_EQ(fromRawValue<Manager>("bun"), Manager::bun);
}

// When a name appears in both maps, devDependencies wins, as "expo" resolves to "51" here. A map
// that is not a JSON object is treated as empty. A react-native entry in devDependencies counts
// even with an empty version.
TEST(ReactNativeInstaller, DevDependenciesOverDependencies) {
  const auto package = nlohmann::json::parse(
      R"({"dependencies": {"react": "18", "expo": "50"}, "devDependencies": {"expo": "51", "jest": "29"}})");
  EXPECT_EQ(ReactNativeInstaller::dependencies(package),
            nlohmann::json::parse(R"({"react": "18", "expo": "51", "jest": "29"})"));
  EXPECT_TRUE(ReactNativeInstaller::usesReactNative(package));

  const auto wrongTypes = nlohmann::json::parse(R"({"dependencies": ["react-native"], "devDependencies": 3})");
  EXPECT_EQ(ReactNativeInstaller::dependencies(wrongTypes), nlohmann::json::object());
  EXPECT_FALSE(ReactNativeInstaller::isReactNative(wrongTypes));
  EXPECT_TRUE(ReactNativeInstaller::isReactNative(nlohmann::json::parse(R"({"devDependencies": {"react-native": ""}})")));
  EXPECT_FALSE(ReactNativeInstaller::isReactNative(nlohmann::json::parse(R"({"dependencies": {"react": "18"}})")));
}

}  // namespace
}  // namespace Kestrel::ReactNativeInstallerTests
