#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Install/FileChange.hpp"
#include "KestrelCore/Install/InstallRecord.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// One proposed install, update or removal of the helper: what the host
// shows, applies, runs and records. It has no stored form.
struct InstallPlan {
  enum class Action { install, uninstall, update };
  // A command for the host to run, program first.
  using Command = std::vector<std::string>;

  InstallerKind kind = InstallerKind::xcode;
  Action action = Action::install;
  std::vector<FileChange> changes;  // in the planner's order
  std::vector<std::string> summary;
  std::vector<Command> commands;
  std::vector<Command> preCommands;  // run before `commands`
  // For a command of the plan, the one to run instead when it fails.
  std::map<Command, Command> retries;
  std::string workingDirectory;  // where the host runs the commands
  std::vector<std::string> notes;
  std::optional<InstallRecord> record;  // stored once the plan is applied
  // Present when nothing may be written; the host shows this sentence.
  std::optional<std::string> blockedMessage;
  std::vector<std::string> leftBehind;  // what a removal leaves in place

  // Nothing to write and nothing to run; texts and the record do not count.
  bool isNoOp() const noexcept { return changes.empty() && commands.empty() && preCommands.empty(); }
  // One shell-quoted line per command, the pre-commands first.
  std::vector<std::string> displayCommands() const;
  // The codes of the known edge cases the notes and summary mention, each
  // once, in a fixed order.
  std::vector<std::string> outcomeTags() const;
  // The unified diffs of every change, joined by one line feed.
  std::string unifiedDiff(std::size_t context) const;

  // This plan with a sub-plan folded in: the other's change of a path this
  // plan already changes takes that change's place, its other changes,
  // texts and new commands follow ours, and its record's lists join ours.
  // Kind, action, working directory and the rest stay ours.
  InstallPlan merging(const InstallPlan& other) const;

  // Field by field; texts by canonical equivalence.
  bool operator==(const InstallPlan& other) const;
  std::size_t hashValue() const;
};

template <>
struct EnumText<InstallPlan::Action> {
  static constexpr std::string_view typeName = "Action";
  static constexpr std::array<std::string_view, 3> raw = {"install", "uninstall", "update"};
};

}  // namespace Kestrel
