#pragma once
// What the host keeps of a project before it installs the helper, so that
// after the helper's removal the user can be told which files the package
// managers and build tools left changed: a manifest, and the whole texts of
// package.json and package-lock.json in the working directory.
//
// The footprint is stored by the host and handed back: `settle` writes back
// only package.json and package-lock.json files inside the root, whatever
// other paths a footprint names.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/ProjectManifest.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct InstallFootprint {
  struct Settled {
    // The package files put back as they were, sorted.
    std::vector<std::string> restored;
    // What package managers and build tools changed; empty when either
    // manifest is incomplete.
    ProjectManifest::Difference leftOver;

    // "Left as your package manager or build tools wrote it: …", naming at
    // most four paths; none when nothing was left over.
    std::optional<std::string> sentence() const;

    KESTREL_RECORD(Settled)
  };

  static constexpr std::array<std::string_view, 2> originalFileNames = {"package.json", "package-lock.json"};

  ProjectManifest manifest;
  // Relative path of each package file that read as text of at most
  // ProjectManifest::maxFileBytes bytes → its whole text.
  TextMap originals;

  // `workingDirectory` is relative to the root; "" or "." is the root.
  static InstallFootprint capture(const std::string& root, const std::string& workingDirectory,
                                  const InstallerFileSystem& fs);
  // `original` when `current` holds the same JSON value in other bytes (an
  // npm rewrite with its own indentation and key order); none when the texts
  // are equal, either is not JSON, or the values differ.
  static std::optional<std::string> formatRestored(std::string_view original, std::string_view current);

  // Called on the footprint taken before the install, after the removal. A
  // write that fails leaves that file as the tool wrote it.
  Settled settle(const std::string& root, InstallerFileSystem& fs) const;

  KESTREL_RECORD(InstallFootprint)
};

}  // namespace Kestrel
