#pragma once
// What the Xcode installer puts into an app project and where: the helper
// package, the product to link, the targets and configurations to touch, the
// privacy texts and Bonjour services, and the path of the Info.plist it
// creates for targets that generate theirs. The host keeps it as JSON.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct XcodeInstallOptions {
  // Where the helper package comes from. Stored as an object with one key
  // naming the case: {"remote": {"url", "minimumVersion"}} or
  // {"local": {"relativePath"}}.
  struct PackageSource {
    // A git repository, required from `minimumVersion` up to the next major.
    struct Remote {
      std::string url;
      std::string minimumVersion;

      KESTREL_RECORD(Remote)
    };
    // A package folder, relative to the folder that holds the .xcodeproj.
    struct Local {
      std::string relativePath;

      KESTREL_RECORD(Local)
    };

    std::variant<Remote, Local> value;

    static PackageSource remote(std::string url, std::string minimumVersion) {
      return {Remote{std::move(url), std::move(minimumVersion)}};
    }
    static PackageSource local(std::string relativePath) { return {Local{std::move(relativePath)}}; }

    // Decoding ignores members it does not know and needs exactly one of
    // "remote" and "local".
    KESTREL_RECORD(PackageSource)
  };

  PackageSource package;
  std::string productName;
  // Absent: every iOS app target; empty: none.
  std::optional<std::vector<std::string>> targets;
  // Absent: the configurations the build-nature rules call debug.
  std::optional<std::vector<std::string>> debugConfigurations;
  bool includeVoice = false;
  std::string localNetworkText;
  std::string microphoneText;
  std::string speechText;
  std::vector<std::string> bonjourServices;
  // Relative to the folder that holds the .xcodeproj.
  std::string generatedPlistPath;

  // The helper package's repository; a product setting, kept here alone.
  static constexpr std::string_view packageURL = "https://github.com/quibo-dev/KestrelKit";
  // The minimum version asked for by default.
  static constexpr std::string_view helperVersion = "0.1.7";

  // What the library uses when it builds the options itself, for the iOS
  // part of a Flutter or React Native app.
  static XcodeInstallOptions standard();

  // Every key but "targets" and "debugConfigurations" is required.
  KESTREL_RECORD(XcodeInstallOptions)
};

}  // namespace Kestrel
