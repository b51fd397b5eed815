#include "KestrelCore/Install/InstallerApplier.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelCore/Install/TextHelpers.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::InstallerApplier {
namespace {

// The paths of one kind of problem, as the plan names them.
struct PlanProblems {
  std::vector<std::string> notUTF8;
  std::vector<std::string> unreadable;
  std::vector<std::string> wouldReplace;
  std::vector<std::string> mixedEndings;
  std::vector<std::string> outsideRoot;
  // Each link that leads outside, with the paths that reach it, in plan order.
  std::vector<std::pair<std::string, std::vector<std::string>>> outsideLinks;

  bool any() const {
    return !notUTF8.empty() || !unreadable.empty() || !wouldReplace.empty() || !mixedEndings.empty() ||
           !outsideRoot.empty() || !outsideLinks.empty();
  }

  void addOutsideLink(const std::string& link, const std::string& path) {
    auto known = std::find_if(outsideLinks.begin(), outsideLinks.end(),
                              [&link](const auto& entry) { return entry.first == link; });
    if (known == outsideLinks.end()) known = outsideLinks.insert(outsideLinks.end(), {link, {}});
    known->second.push_back(path);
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
  if (!p.outsideRoot.empty()) sentences.push_back(outsideProjectSentence(p.outsideRoot));
  for (const auto& [link, paths] : p.outsideLinks) sentences.push_back(outsideLinkSentence(paths, link));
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
    // Reads follow links, so a planner may have read a file whose way on
    // disk leaves the project; writing it would too.
    if (const std::optional<std::string> link = base.outsideLink(root, full, change.after.has_value())) {
      problems.addOutsideLink(*link, change.path);
      continue;
    }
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

namespace Kestrel::InstallerApplier {
namespace {

// A path that leaves the root by its own "..", or on disk through a link,
// for a write (`writes`) or a removal.
void refuseOutsideRoot(const std::string& root, const std::string& path, bool writes, const InstallerFileSystem& fs) {
  if (InstallerPath::leavesRoot(root, path)) throw InstallerError::unsupported(outsideProjectSentence({path}));
  if (const std::optional<std::string> link = fs.outsideLink(root, InstallerPath::join(root, path), writes)) {
    throw InstallerError::unsupported(outsideLinkSentence({path}, *link));
  }
}

// An entry at `path` that would land in the backup folder `folder`, or take
// away a folder holding it: apply writes the backup before the project and
// restore reads it, so neither may change it on the way. Where each lands
// is told on disk, so a link in the project that leads into a backup kept
// there counts too.
void refuseBackupFolder(const std::string& root, const std::string& path, bool writesThrough, const std::string& folder,
                        const InstallerFileSystem& fs) {
  const std::string full = fs.onDisk(InstallerPath::join(root, path), writesThrough);
  const std::string backup = fs.onDisk(folder, true);
  if (full == backup || InstallerPath::isInside(full, backup) || InstallerPath::isInside(backup, full)) {
    throw InstallerError::unsupported("QUIBO won't change " + path + " because that would change the backup it keeps in " +
                                      folder + ".");
  }
}

// What a removal takes away when the path is a link: its own text, which
// the backup holds as JSON text, so one that is not UTF-8 could not come
// back as it was.
std::optional<std::string> removedLink(const FileChange& change, const std::string& full, const InstallerFileSystem& fs) {
  if (change.after || !change.before) return std::nullopt;
  std::optional<std::string> link = fs.linkTarget(full);
  if (link && !UnicodeText::isValidUTF8(*link)) {
    throw InstallerError::unsupported("QUIBO won't remove " + change.path +
                                      " because it is a link whose target isn't UTF-8 text, which its backup "
                                      "couldn't put back as it is.");
  }
  return link;
}

// The text saved for an entry, read before restore writes anything: below
// the backup's "files" folder, one name at a time, following no link, so
// that nothing planted in the backup (or put back by an earlier entry) can
// hand it a file from elsewhere. None when the copy is missing or no text,
// which restore reports when it reaches the entry.
std::optional<std::string> savedCopy(const InstallerBackup& backup, const InstallerBackup::File& entry,
                                     const InstallerFileSystem& fs) {
  const auto refuse = [&entry](std::string_view why) {
    return InstallerError::unsupported("QUIBO won't restore " + entry.path + " from " + *entry.backupPath +
                                       " because that copy " + std::string(why) + ".");
  };
  const std::string folder = InstallerPath::normalize(backup.folder);
  const std::string copies = InstallerPath::normalize(InstallerPath::join(folder, "files"));
  const std::string copy = InstallerPath::normalize(*entry.backupPath);
  if (!InstallerPath::isInside(copy, copies)) throw refuse("lies outside the backup folder");
  // A link comes back as the link; its copy is never read.
  if (entry.linkTarget) return std::nullopt;
  const ConfinedText saved =
      fs.readConfined(folder.empty() ? "." : folder, "files/" + copy.substr(copies.size() + 1));
  switch (saved.refusal) {
    case ConfinedText::Refusal::none: return saved.text;
    case ConfinedText::Refusal::link: throw refuse("is a link or lies behind one, and links in a backup are never followed");
    case ConfinedText::Refusal::notRegularFile: throw refuse("isn't a regular file");
  }
  return std::nullopt;
}

// Whether the text on disk is still the one the plan was made from. Only
// canonical equivalence is forgiven: line endings and a byte-order mark count.
bool unchangedSincePlanning(const FileChange& change, const std::string& full, const InstallerFileSystem& fs) {
  const std::optional<std::string> current = fs.read(full);
  if (current && change.before) return UnicodeText::canonicallyEqual(*current, *change.before);
  if (current || change.before) return false;
  return !fs.exists(full);
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

InstallerBackup apply(const InstallPlan& plan, const std::string& root, InstallerFileSystem& fs,
                      const std::string& backupRoot, const std::string& stamp) {
  InstallerBackup backup{.kind = plan.kind,
                         .action = plan.action,
                         .root = root,
                         .folder = InstallerPath::join(backupRoot, stamp),
                         .files = {},
                         .record = plan.record};
  // Taken while checking, so that the link saved is the one checked.
  std::vector<std::optional<std::string>> links;
  links.reserve(plan.changes.size());
  for (const FileChange& change : plan.changes) {
    refuseOutsideRoot(root, change.path, change.after.has_value(), fs);
    refuseBackupFolder(root, change.path, change.after.has_value(), backup.folder, fs);
    const std::string full = InstallerPath::join(root, change.path);
    if (!unchangedSincePlanning(change, full, fs)) throw InstallerError::changedOnDisk(change.path);
    links.push_back(removedLink(change, full, fs));
  }
  // A reused stamp must never overwrite an earlier backup.
  if (fs.exists(backup.folder)) {
    throw InstallerError::unsupported("QUIBO won't write its backup to " + backup.folder +
                                      " because that folder already exists.");
  }
  backup.files.reserve(plan.changes.size());
  for (std::size_t i = 0; i < plan.changes.size(); ++i) {
    const FileChange& change = plan.changes[i];
    InstallerBackup::File& entry = backup.files.emplace_back(InstallerBackup::File{.path = change.path});
    if (!change.before) continue;
    entry.backupPath = InstallerPath::join(backup.folder, "files/" + change.path);
    fs.write(*entry.backupPath, *change.before);
    // A removal takes a link as the link; an edit writes where it leads and
    // leaves it standing.
    entry.linkTarget = links[i];
  }
  fs.write(InstallerPath::join(backup.folder, "backup.json"), KestrelJSON::encoder(true).encode(backup));
  for (const FileChange& change : plan.changes) {
    const std::string full = InstallerPath::join(root, change.path);
    if (change.after) {
      fs.write(full, *change.after);
    } else {
      fs.remove(full);
      pruneEmptyDirectories(full, root, fs);
    }
  }
  return backup;
}

void restore(const InstallerBackup& backup, InstallerFileSystem& fs) {
  // A link is put back as the link, so only the way to it counts.
  const auto writesThrough = [](const InstallerBackup::File& entry) {
    return entry.backupPath.has_value() && !entry.linkTarget;
  };
  std::vector<std::optional<std::string>> texts;
  texts.reserve(backup.files.size());
  for (const InstallerBackup::File& entry : backup.files) {
    refuseOutsideRoot(backup.root, entry.path, writesThrough(entry), fs);
    refuseBackupFolder(backup.root, entry.path, writesThrough(entry), backup.folder, fs);
    if (entry.linkTarget && (entry.linkTarget->empty() || entry.linkTarget->find('\0') != std::string::npos)) {
      throw InstallerError::unsupported("QUIBO won't restore " + entry.path +
                                        " because the link saved for it is empty or damaged.");
    }
    texts.push_back(entry.backupPath ? savedCopy(backup, entry, fs) : std::nullopt);
  }
  bool linkRestored = false;
  for (std::size_t i = 0; i < backup.files.size(); ++i) {
    const InstallerBackup::File& entry = backup.files[i];
    // A link put back may lead outside and stand on a later entry's way.
    if (linkRestored) refuseOutsideRoot(backup.root, entry.path, writesThrough(entry), fs);
    const std::string full = InstallerPath::join(backup.root, entry.path);
    if (entry.linkTarget) {
      fs.writeLink(full, *entry.linkTarget);
      linkRestored = true;
    } else if (entry.backupPath) {
      if (!texts[i]) throw InstallerError::unreadable(*entry.backupPath);
      fs.write(full, *texts[i]);
    } else {
      fs.remove(full);
      pruneEmptyDirectories(full, backup.root, fs);
    }
  }
}

void pruneEmptyDirectories(const std::string& removedPath, const std::string& root, InstallerFileSystem& fs) {
  const std::string stop = InstallerPath::standardized(root);
  // Under the root "" or "." every path but a few counts as inside; an
  // absolute folder is then never the project's to remove.
  const bool rootless = stop.empty() || stop == ".";
  std::string dir = InstallerPath::standardized(parentOf(removedPath));
  try {
    while (InstallerPath::isInside(dir, stop) && !(rootless && dir.starts_with('/'))) {
      if (!fs.isDirectory(dir)) return;
      for (const std::string& name : fs.list(dir).value_or(std::vector<std::string>{})) {
        if (name != ".DS_Store") return;
      }
      fs.remove(dir);
      dir = InstallerPath::standardized(parentOf(dir));
    }
  } catch (...) {  // NOLINT(bugprone-empty-catch): an emptied folder left behind is harmless
  }
}

}  // namespace Kestrel::InstallerApplier
