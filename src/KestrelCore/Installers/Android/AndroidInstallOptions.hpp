#pragma once
// What the Android installer declares in a Gradle project: the Maven
// coordinates and version of the helper library, the keys of its entries in
// a version catalog, and the repository Gradle fetches it from. The host
// keeps the options as JSON.

#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// A Maven repository, by the URL written into the project's repository
// declaration.
struct AndroidRepository {
  std::string url;

  // The maker's repository; a product setting, kept here alone. Nothing
  // relies on its value beyond comparing texts.
  static constexpr std::string_view quiboURL = "https://maven.quibo.dev/releases/";
  static AndroidRepository quibo() { return {std::string(quiboURL)}; }

  // A repository in a folder of this machine: the folder's absolute file URL
  // ending in "/", a relative path taken from the current folder as it is
  // (links not resolved). Every byte but letters, digits, "-._~" and
  // "!&()*+,;=:@/" is percent-encoded: "'" and "$" too, so that the URL
  // cannot end a Groovy string or open a Kotlin string template in the line
  // that declares it. Gradle decodes the URL, so it names the same folder.
  static AndroidRepository local(std::string_view path);

  KESTREL_RECORD(AndroidRepository)
};

struct AndroidInstallOptions {
  std::string version;  // a Maven version such as 1.4.0
  std::string group;
  std::string artifact;
  std::string catalogVersionKey;  // under the catalog's [versions]
  std::string catalogLibraryKey;  // under the catalog's [libraries]
  // Absent: the install declares no repository at all.
  std::optional<AndroidRepository> repository;

  // The five texts are required on reading; nothing is filled in.
  KESTREL_RECORD(AndroidInstallOptions)
};

}  // namespace Kestrel
