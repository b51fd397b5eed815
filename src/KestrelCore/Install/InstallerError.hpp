#pragma once

#include <array>
#include <exception>
#include <string>
#include <string_view>

namespace Kestrel {

// The one error the installers throw; `description` is the sentence the
// developer reads.
class InstallerError : public std::exception {
 public:
  enum class Case { unreadable, parse, unknownTarget, unsupported, changedOnDisk, noAppTarget };

  static InstallerError unreadable(std::string path) { return {Case::unreadable, std::move(path)}; }
  static InstallerError parse(std::string message) { return {Case::parse, std::move(message)}; }
  static InstallerError unknownTarget(std::string name) { return {Case::unknownTarget, std::move(name)}; }
  // `sentence` is shown as it stands.
  static InstallerError unsupported(std::string sentence) { return {Case::unsupported, std::move(sentence)}; }
  static InstallerError changedOnDisk(std::string path) { return {Case::changedOnDisk, std::move(path)}; }
  static InstallerError noAppTarget() { return {Case::noAppTarget, {}}; }

  Case errorCase() const noexcept { return case_; }
  // The path, message or name the case carries; empty for noAppTarget.
  const std::string& payload() const noexcept { return payload_; }
  const std::string& description() const noexcept { return description_; }
  const char* what() const noexcept override { return description_.c_str(); }

 private:
  InstallerError(Case errorCase, std::string payload);

  Case case_;
  std::string payload_;
  std::string description_;
};

}  // namespace Kestrel
