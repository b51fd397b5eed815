#pragma once
// Where the Dart package manager fetches the Flutter helper from: the public
// package site, another package server, a folder, or a git repository, with
// its one-line text form and the user's two ways of redirecting it.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace Kestrel {

struct FlutterPackageSource {
  // Another package server, by its URL.
  struct HostedAt {
    std::string url;
    friend bool operator==(const HostedAt&, const HostedAt&) = default;
  };
  // A package folder on disk.
  struct Path {
    std::string folder;
    friend bool operator==(const Path&, const Path&) = default;
  };
  // A git repository, at `ref` when one is given.
  struct Git {
    std::string url;
    std::optional<std::string> ref;
    friend bool operator==(const Git&, const Git&) = default;
  };
  // The public package site.
  struct Hosted {
    friend bool operator==(const Hosted&, const Hosted&) = default;
  };

  std::variant<HostedAt, Path, Git, Hosted> value;

  static FlutterPackageSource hostedAt(std::string url) { return {HostedAt{std::move(url)}}; }
  static FlutterPackageSource path(std::string folder) { return {Path{std::move(folder)}}; }
  static FlutterPackageSource git(std::string url, std::optional<std::string> ref = std::nullopt) {
    return {Git{std::move(url), std::move(ref)}};
  }
  static FlutterPackageSource hosted() { return {Hosted{}}; }

  // The Flutter helper package's own repository; a product setting, kept
  // here alone.
  static constexpr std::string_view packageURL = "https://github.com/quibo-dev/quibo_flutter.git";
  // The release tag of a helper version.
  static std::string tag(std::string_view version) { return "v" + std::string(version); }

  // "hosted", "hosted:" + URL, "path:" + folder or "git:" + URL with an
  // optional "#" + ref, blanks and line breaks around it ignored. None for
  // anything else, and for a text holding a control character: the source
  // ends up in pubspec.yaml, where a line break could add keys of its own.
  static std::optional<FlutterPackageSource> parse(std::string_view text);

  // A text setting by its key; none when it is not set.
  using SettingReader = std::function<std::optional<std::string>(const std::string& key)>;
  // The user's stored defaults. This program keeps no configuration file of
  // its own, so here they hold nothing; a host with a defaults store passes
  // its own reader.
  static std::optional<std::string> noUserDefaults(const std::string& key);
  // The process environment.
  static std::optional<std::string> processEnvironment(const std::string& key);

  static constexpr std::string_view userDefaultKey = "flutterPackageSource";
  static constexpr std::string_view environmentVariable = "QUIBO_FLUTTER_SOURCE";
  // The user default's source when a text is stored there (even one that
  // does not parse: the user's own choice is not overruled by the
  // environment), else the environment variable's. Read anew at every call.
  static std::optional<FlutterPackageSource> override(const SettingReader& userDefaults = noUserDefaults,
                                                      const SettingReader& environment = processEnvironment);

  friend bool operator==(const FlutterPackageSource&, const FlutterPackageSource&) = default;
};

}  // namespace Kestrel
