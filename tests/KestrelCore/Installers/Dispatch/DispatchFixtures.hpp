#pragma once
// What the dispatcher's tests share: the dispatcher as the host builds it,
// the hand-written trees under tests/fixtures/projects read as bytes, and a
// package manager standing in for the host's commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelCore/Installers/Dispatch/ExactModeInstaller.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::DispatchFixtures {

using Files = std::map<std::string, std::string>;

// The dispatcher with the helper's own release address as the React Native
// package to add, as the host passes it.
inline ExactModeInstaller installer() {
  ExactModeInstaller made(XcodeInstallOptions::standard(),
                          ReactNativeInstaller(ReactNativeInstaller::releaseURL(ReactNativeInstaller::helperVersion)),
                          std::nullopt, std::nullopt, "1.4.0");
  made.environment = FlutterPackageSource::noUserDefaults;
  return made;
}

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every file under `folder` by its path relative to it, after `prefix`.
inline Files filesUnder(const std::filesystem::path& folder, const std::string& prefix = "") {
  Files files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[prefix + std::filesystem::relative(entry.path(), folder).generic_string()] = readWhole(entry.path());
    }
  }
  return files;
}

inline Files fixture(const std::string& name, const std::string& prefix = "") {
  return filesUnder(TestSupport::testsFile("fixtures/projects/" + name), prefix);
}

inline void applyInMemory(const InstallPlan& plan, MemoryFileSystem& fs) {
  ASSERT_FALSE(plan.blockedMessage) << *plan.blockedMessage;
  for (const FileChange& change : plan.changes) {
    if (change.after) {
      fs.write(change.path, *change.after);
    } else {
      fs.remove(change.path);
    }
  }
}

// The host's side of a plan, after its changes are written: the
// pre-commands, then the commands, in the plan's working directory under
// `root`. A package manager's add command writes the package it names into
// package.json's devDependencies, and its remove command takes exactly the
// package it names out of both dependency lists, dropping a list it leaves
// empty, each rewriting the file as npm does (two-space JSON, keys in their
// order, the edited list sorted, a line feed at the end). pod install changes
// nothing the tests look at; any other command fails the test, so that a new
// one gets a stand-in first.
inline void runPackageManager(const InstallPlan& plan, const std::filesystem::path& root) {
  const std::filesystem::path packagePath = root / plan.workingDirectory / "package.json";
  const std::string name(ReactNativeInstaller::packageName);
  std::vector<InstallPlan::Command> all = plan.preCommands;
  all.insert(all.end(), plan.commands.begin(), plan.commands.end());
  for (const InstallPlan::Command& command : all) {
    ASSERT_GE(command.size(), 2u);
    if (command[0] == "pod") continue;
    const bool manager = command[0] == "npm" || command[0] == "yarn" || command[0] == "pnpm" || command[0] == "bun";
    const bool adds = command[1] == "install" || command[1] == "add";
    const bool removes = command[1] == "uninstall" || command[1] == "remove";
    ASSERT_TRUE(manager && (adds || removes)) << "no stand-in for " << command[0] << " " << command[1];
    nlohmann::ordered_json package = nlohmann::ordered_json::parse(readWhole(packagePath));
    if (adds) {
      // A registry range is written as a caret range; an address or a path as it stands.
      const std::string& wanted = command.back();
      const std::string ranged = name + "@";
      auto& listed = package["devDependencies"];
      listed[name] = wanted.starts_with(ranged) ? "^" + wanted.substr(ranged.size()) : wanted;
      nlohmann::ordered_json sorted = nlohmann::ordered_json::object();
      std::vector<std::string> keys;
      for (const auto& [key, value] : listed.items()) keys.push_back(key);
      std::sort(keys.begin(), keys.end());
      for (const std::string& key : keys) sorted[key] = listed[key];
      listed = std::move(sorted);
    } else {
      ASSERT_EQ(command.back(), name);
      for (const char* list : {"dependencies", "devDependencies"}) {
        if (!package.contains(list)) continue;
        package[list].erase(name);
        if (package[list].empty()) package.erase(list);
      }
    }
    std::ofstream(packagePath, std::ios::binary | std::ios::trunc) << package.dump(2) + "\n";
  }
}

}  // namespace Kestrel::DispatchFixtures
