#pragma once
// The file system planners read through for one planning run: it hands out
// line-feed text and remembers each file's style and exact original text
// under the path as it was passed, for plan finishing to put the style back.
// Everything else, writes included, goes to the base unchanged. Owned by one
// run on one thread; no lock.

#include <map>
#include <memory>
#include <string>

#include "KestrelCore/Install/InstallerFileSystem.hpp"
#include "KestrelCore/Install/TextStyle.hpp"

namespace Kestrel {

class TextLayer final : public InstallerFileSystem {
 public:
  explicit TextLayer(std::shared_ptr<InstallerFileSystem> base) : base_(std::move(base)) {}

  // Line-feed text for lf and crlf files, the raw text (carriage returns
  // included) for mixed ones; always without the byte-order mark.
  std::optional<std::string> read(const std::string& path) const override;
  std::optional<std::vector<std::string>> list(const std::string& path) const override { return base_->list(path); }
  bool isDirectory(const std::string& path) const override { return base_->isDirectory(path); }
  void write(const std::string& path, const std::string& text) override { base_->write(path, text); }
  void remove(const std::string& path) override { base_->remove(path); }
  bool exists(const std::string& path) const override { return base_->exists(path); }
  bool isReadable(const std::string& path) const override { return base_->isReadable(path); }
  std::optional<std::string> outsideLink(std::string_view root, const std::string& path, bool followLast) const override {
    return base_->outsideLink(root, path, followLast);
  }
  std::optional<std::string> linkTarget(const std::string& path) const override { return base_->linkTarget(path); }
  std::string onDisk(const std::string& path, bool followLast) const override { return base_->onDisk(path, followLast); }
  ConfinedText readConfined(const std::string& folder, const std::string& path) const override {
    return base_->readConfined(folder, path);
  }
  void writeLink(const std::string& path, const std::string& target) override { base_->writeLink(path, target); }

  const InstallerFileSystem& base() const noexcept { return *base_; }
  const std::map<std::string, TextStyle>& styles() const noexcept { return styles_; }
  const std::map<std::string, std::string>& originals() const noexcept { return originals_; }

 private:
  std::shared_ptr<InstallerFileSystem> base_;
  mutable std::map<std::string, TextStyle> styles_;
  mutable std::map<std::string, std::string> originals_;
};

}  // namespace Kestrel
