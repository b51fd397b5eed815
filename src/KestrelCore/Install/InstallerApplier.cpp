#include "KestrelCore/Install/InstallerApplier.hpp"

#include <cctype>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"

namespace Kestrel::InstallerApplier {
namespace {

// The paths of one kind of problem, as the plan names them.
struct PlanProblems {
  std::vector<std::string> notUTF8;
  std::vector<std::string> unreadable;
  std::vector<std::string> wouldReplace;
  std::vector<std::string> mixedEndings;
  std::vector<std::string> outsideRoot;

  bool any() const {
    return !notUTF8.empty() || !unreadable.empty() || !wouldReplace.empty() || !mixedEndings.empty() ||
           !outsideRoot.empty();
  }
};

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string withStyle(const std::string& lineFeedText, const TextStyle& style) {
  std::string text;
  text.reserve(lineFeedText.size() + byteOrderMark.size());
  if (style.bom) text += byteOrderMark;
  if (style.endings != TextStyle::Endings::crlf) return text + lineFeedText;
  for (char c : lineFeedText) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// One path's wording or several's.
std::string_view byCount(const std::vector<std::string>& paths, std::string_view one, std::string_view several) {
  return paths.size() == 1 ? one : several;
}

std::vector<std::string> problemSentences(const PlanProblems& p) {
  std::vector<std::string> sentences;
  if (!p.notUTF8.empty()) {
    sentences.push_back("QUIBO didn't touch " + joinedList(p.notUTF8) + " because " +
                        std::string(byCount(p.notUTF8, "it isn't", "they aren't")) + " UTF-8 text.");
  }
  if (!p.unreadable.empty()) {
    sentences.push_back("QUIBO couldn't read " + joinedList(p.unreadable) + " (check " +
                        std::string(byCount(p.unreadable, "its", "their")) + " permissions, and that " +
                        std::string(byCount(p.unreadable, "it isn't", "they aren't")) + " a broken link).");
  }
  if (!p.wouldReplace.empty()) {
    sentences.push_back("QUIBO would have replaced " + joinedList(p.wouldReplace) + ", which " +
                        std::string(byCount(p.wouldReplace, "is", "are")) + " already there.");
  }
  if (!p.mixedEndings.empty()) {
    sentences.push_back("The line endings of " + joinedList(p.mixedEndings) +
                        " are mixed (some lines end in CRLF, others in LF), and no single rule would put every line "
                        "back the way it was.");
  }
  if (!p.outsideRoot.empty()) {
    sentences.push_back("QUIBO won't change " + joinedList(p.outsideRoot) + " because " +
                        std::string(byCount(p.outsideRoot, "it lies", "they lie")) + " outside the project folder.");
  }
  return sentences;
}

std::string fixSentence(const PlanProblems& p) {
  std::vector<std::string> fixes;
  if (!p.notUTF8.empty()) fixes.push_back("save " + std::string(byCount(p.notUTF8, "it", "them")) + " as UTF-8");
  if (!p.mixedEndings.empty()) {
    fixes.push_back("make the line endings of " + std::string(byCount(p.mixedEndings, "that file", "those files")) +
                    " all the same");
  }
  if (fixes.empty()) return {};
  std::string joined = fixes.front();
  for (std::size_t i = 1; i < fixes.size(); ++i) joined += ", and " + fixes[i];
  joined.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(joined.front())));
  return " " + joined + ", then try again.";
}

std::string_view actionWords(InstallPlan::Action action) {
  switch (action) {
    case InstallPlan::Action::install: return "adding QUIBO";
    case InstallPlan::Action::uninstall: return "removing QUIBO";
    case InstallPlan::Action::update: return "updating QUIBO";
  }
  return "removing QUIBO";
}

InstallPlan blockedPlan(const InstallPlan& plan, const PlanProblems& problems) {
  std::string problemsText;
  for (const std::string& sentence : problemSentences(problems)) {
    if (!problemsText.empty()) problemsText += ' ';
    problemsText += sentence;
  }
  InstallPlan blocked;
  blocked.kind = plan.kind;
  blocked.action = plan.action;
  blocked.workingDirectory = plan.workingDirectory;
  blocked.blockedMessage = "QUIBO changed nothing. " + problemsText + " Fix that and try again, or make the changes by hand.";
  blocked.notes.push_back("QUIBO changed nothing in your project. " + problemsText + fixSentence(problems) +
                          "\n\nOr make these changes by hand (" + std::string(actionWords(plan.action)) + "):\n\n" +
                          plan.unifiedDiff(3));
  return blocked;
}

}  // namespace

InstallPlan prepare(const InstallPlan& plan, std::string_view root, const TextLayer& layer) {
  PlanProblems problems;
  std::vector<FileChange> finished;
  finished.reserve(plan.changes.size());
  const InstallerFileSystem& base = layer.base();
  for (const FileChange& change : plan.changes) {
    FileChange& out = finished.emplace_back(change);
    // Paths come from project files as well as from the planners.
    if (InstallerPath::leavesRoot(root, change.path)) {
      problems.outsideRoot.push_back(change.path);
      continue;
    }
    const std::string full = InstallerPath::join(root, change.path);
    if (change.before) {
      const auto style = layer.styles().find(full);
      const auto original = layer.originals().find(full);
      if (style == layer.styles().end() || original == layer.originals().end()) continue;
      if (!change.after) {
        // A deleted file is never damaged by its endings.
        out.before = original->second;
        continue;
      }
      if (style->second.endings == TextStyle::Endings::mixed) {
        problems.mixedEndings.push_back(change.path);
        continue;
      }
      out.after = withStyle(*change.after, style->second);
      out.before = original->second;
    } else if (change.after && base.exists(full)) {
      if (base.read(full) || base.isDirectory(full)) {
        problems.wouldReplace.push_back(change.path);
      } else if (base.isReadable(full)) {
        problems.notUTF8.push_back(change.path);
      } else {
        problems.unreadable.push_back(change.path);
      }
    }
  }
  if (problems.any()) return blockedPlan(plan, problems);
  InstallPlan result = plan;
  result.changes = std::move(finished);
  return result;
}

}  // namespace Kestrel::InstallerApplier
