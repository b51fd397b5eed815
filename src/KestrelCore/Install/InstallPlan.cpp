/*
 * Implements the plan's derived views and its merge. Commands become shell-quoted display lines,
 * pre-commands first. Edge-case tags come from matching fixed sentence fragments against the
 * joined notes and summary. The diff text joins the diff of every change. Merging copies this plan
 * and folds another into it, replacing changes by path and appending texts, unseen commands and
 * record lists.
 */
#include "KestrelCore/Install/InstallPlan.hpp"

#include <algorithm>
#include <utility>

#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {
namespace {

// Pieces of the sentences the planners and plan finishing write, and the
// code the host knows each edge case by.
constexpr std::pair<std::string_view, std::string_view> outcomeFragments[] = {
    {"is lost the next time you run", "generated_project"},
    {"has no Debug configuration QUIBO could tell", "no_debug_configuration"},
    {"QUIBO's library needs Android 7.0", "min_sdk_override"},
    {"debuggable build type", "custom_build_types"},
    {"react-native.config.js", "rn_config_override"},
    {"to the plugins of", "expo_plugin_by_hand"},
    {"no Dart file under lib that calls runApp", "flutter_entry_not_found"},
    {"Without it the app drops every CocoaPods flag", "ldflags_inherited"},
    {"are mixed (some lines end in CRLF", "mixed_line_endings"},
    {"QUIBO didn't touch", "not_utf8_file"},
    {"QUIBO couldn't read", "file_not_readable"},
    {"QUIBO left ", "created_file_left"},
};

}  // namespace

KESTREL_DEFINE_RECORD_EQUALITY(InstallPlan, KESTREL_FIELD(kind), KESTREL_FIELD(action), KESTREL_FIELD(changes),
                               KESTREL_FIELD(summary), KESTREL_FIELD(commands), KESTREL_FIELD(preCommands),
                               KESTREL_FIELD(retries), KESTREL_FIELD(workingDirectory), KESTREL_FIELD(notes),
                               KESTREL_FIELD(record), KESTREL_FIELD(blockedMessage), KESTREL_FIELD(leftBehind))

std::vector<std::string> InstallPlan::displayCommands() const {
  std::vector<std::string> lines;
  lines.reserve(preCommands.size() + commands.size());
  for (const Command& command : preCommands) lines.push_back(shellQuoted(command));
  for (const Command& command : commands) lines.push_back(shellQuoted(command));
  return lines;
}

std::vector<std::string> InstallPlan::outcomeTags() const {
  // The blocked message is left out on purpose: a blocked plan's note
  // repeats its sentences.
  std::string text;
  // A line feed goes between lines so that no fragment matches across a line boundary: notes
  // {"QUIBO"} followed by summary {" left x"} would otherwise read "QUIBO left x" and match "QUIBO
  // left ".
  bool first = true;
  for (const auto* list : {&notes, &summary}) {
    for (const std::string& line : *list) {
      if (!first) text += '\n';
      text += line;
      first = false;
    }
  }
  std::vector<std::string> tags;
  // Tags follow the table's order, and each appears at most once however often its fragment
  // occurs; empty notes and summary give no tags.
  for (const auto& [fragment, code] : outcomeFragments) {
    if (text.find(fragment) != std::string::npos) tags.emplace_back(code);
  }
  return tags;
}

InstallPlan InstallPlan::merging(const InstallPlan& other) const {
  InstallPlan merged = *this;
  // Matching is by exact path string, and the replacement keeps our change's position; a path that
  // only the other plan changes is appended in its order.
  for (const FileChange& change : other.changes) {
    const auto same = std::find_if(merged.changes.begin(), merged.changes.end(),
                                   [&change](const FileChange& mine) { return mine.path == change.path; });
    if (same != merged.changes.end()) {
      *same = change;
    } else {
      merged.changes.push_back(change);
    }
  }
  merged.summary.insert(merged.summary.end(), other.summary.begin(), other.summary.end());
  merged.notes.insert(merged.notes.end(), other.notes.begin(), other.notes.end());
  for (const Command& command : other.commands) {
    // A command equal element by element to one already here is skipped, so merging one sub-plan
    // twice adds its commands once but its texts twice.
    if (std::find(merged.commands.begin(), merged.commands.end(), command) == merged.commands.end()) {
      merged.commands.push_back(command);
    }
  }
  // With both records, the other's lists are appended as they are, duplicates kept, and our kind
  // and version stay; with only the other's, it is taken whole.
  if (merged.record && other.record) {
    const auto append = [](auto& mine, const auto& theirs) { mine.insert(mine.end(), theirs.begin(), theirs.end()); };
    append(merged.record->settings, other.record->settings);
    append(merged.record->createdKeys, other.record->createdKeys);
    append(merged.record->plists, other.record->plists);
    append(merged.record->markers, other.record->markers);
  } else if (other.record) {
    merged.record = other.record;
  }
  return merged;
}

std::string InstallPlan::unifiedDiff(std::size_t context) const {
  std::string joined;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Each change gets the same context, and an empty change list gives an empty string.
    if (i > 0) joined += '\n';
    joined += changes[i].unifiedDiff(context);
  }
  return joined;
}

}  // namespace Kestrel
