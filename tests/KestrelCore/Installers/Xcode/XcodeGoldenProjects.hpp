#pragma once
// The hand-written Xcode projects under tests/fixtures/xcode-install: each
// case's files as they stand, the options it is planned with, and under
// expected/ every file as the install leaves it (plan.txt lists the changed
// paths, the summary and the notes, record.json the install record).

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "KestrelCore/Installers/Xcode/XcodeBuildNature.hpp"
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::XcodeGoldenProjects {

using Files = std::map<std::string, std::string>;

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// Every file under `folder`, by its path relative to it.
inline Files filesUnder(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  Files files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).generic_string()] = readWhole(entry.path());
  }
  return files;
}

inline XcodeBuildNature::ReadFile reader(const Files& files) {
  return [&files](const std::string& path) -> std::optional<std::string> {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second;
  };
}

struct GoldenCase {
  std::string name;
  std::function<void(XcodeInstallOptions&)> options = [](XcodeInstallOptions&) {};

  std::filesystem::path folder() const { return TestSupport::testsFile("fixtures/xcode-install/" + name); }
  XcodeInstallOptions installOptions() const {
    XcodeInstallOptions o = XcodeInstallOptions::standard();
    options(o);
    return o;
  }
  // The project's own files, without the expectations.
  Files projectFiles() const {
    Files files = filesUnder(folder());
    std::erase_if(files, [](const auto& file) {
      return file.first.starts_with("expected/") || file.first == "plan.txt" || file.first == "record.json";
    });
    return files;
  }
};

inline const GoldenCase goldenCases[] = {
    {"Fresh"},
    {"Installed"},
    {"LinkerFlags"},
    {"NoDebug"},
    {"NoPickedConfiguration", [](XcodeInstallOptions& o) { o.debugConfigurations = {"Development", "QA"}; }},
    {"TwoTargets",
     [](XcodeInstallOptions& o) {
       o.package = XcodeInstallOptions::PackageSource::local("Packages/Kestrel Kit");
       o.targets = {"App", "Clip"};
     }},
    {"GeneratedPlist", [](XcodeInstallOptions& o) { o.includeVoice = false; }},
};

}  // namespace Kestrel::XcodeGoldenProjects
