#pragma once
// A project held in memory, with the contract of the disk, so that planners
// run without touching the disk and their plans compare exactly. Shared by
// reference; one lock guards the three collections.
//
// A path in `unreadable` alone models a file that exists but is no UTF-8
// text; one in `denied` (always also in `unreadable`) a file the user may not
// read.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelProtocol/Support/Locked.hpp"

namespace Kestrel {

class MemoryFileSystem final : public InstallerFileSystem {
 public:
  using Files = std::map<std::string, std::string>;

  // Every path is normalised first; of two that normalise alike one text
  // remains. Denied paths are unreadable too.
  explicit MemoryFileSystem(const Files& files = {},
                            const std::vector<std::string>& unreadable = {},
                            const std::vector<std::string>& denied = {});

  std::optional<std::string> read(const std::string& path) const override;
  std::optional<std::vector<std::string>> list(const std::string& path) const override;
  bool isDirectory(const std::string& path) const override;
  // Makes the path readable again; never throws.
  void write(const std::string& path, const std::string& text) override;
  // The exact path only: files below it stay. Never throws.
  void remove(const std::string& path) override;
  bool exists(const std::string& path) const override;
  bool isReadable(const std::string& path) const override;

  std::map<std::string, std::string> files() const;
  std::set<std::string> unreadable() const;
  std::set<std::string> denied() const;

 private:
  struct Contents {
    std::map<std::string, std::string> files;
    std::set<std::string> unreadable;
    std::set<std::string> denied;
  };

  mutable Locked<Contents> contents_;
};

}  // namespace Kestrel
