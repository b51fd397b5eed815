/*
 * Exercises InstallerApplier's apply, restore and pruneEmptyDirectories, both against an in-memory
 * disk and against a real temporary folder through LocalFileSystem. apply takes an InstallPlan of
 * per-path before/after texts, saves old copies and a backup.json under the backup folder plus
 * session name, and writes the new texts. restore reads an InstallerBackup, the same data that
 * backup.json decodes to, and undoes the plan. Refusals are read through failureOf as an
 * InstallerError case and its user-facing sentence. Most refusal tests compare a whole snapshot of
 * the disk before and after, to show that nothing, not even the backup, was written. The
 * RemovedLinks fixture adds symbolic links to show how removed links are recorded and put back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "KestrelCore/Install/InstallerApplier.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelCore/Install/LocalFileSystem.hpp"
#include "KestrelCore/Install/MemoryFileSystem.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::InstallerApplyTests {
namespace {

namespace stdfs = std::filesystem;
using TestSupport::TemporaryFolder;

// Fixes the plan's kind and action so each test varies only the file changes; record keeps its
// default unless a test sets it afterwards.
InstallPlan planOf(std::vector<FileChange> changes) {
  return InstallPlan{.kind = InstallerKind::android, .action = InstallPlan::Action::install, .changes = std::move(changes)};
}

// Returns the case of the InstallerError the callable throws and, if asked, copies its sentence
// out. If nothing is thrown it records a test failure and returns an arbitrary case so the
// function still has a value. Exceptions of other types are not caught here and reach gtest as
// errors.
InstallerError::Case failureOf(const std::function<void()>& run, std::string* description = nullptr) {
  try {
    run();
  } catch (const InstallerError& error) {
    if (description) *description = error.description();
    return error.errorCase();
  }
  ADD_FAILURE() << "no error";
  return InstallerError::Case::noAppTarget;
}

TEST(InstallerApply, SavesCopiesAndBackupJSONBeforeWriting) {
  MemoryFileSystem disk(MemoryFileSystem::Files{{"/r/a.txt", "old\n"}, {"/r/gone.txt", "bye\n"}});
  // One change of each kind: before and after is an edit, after alone a creation, before alone a
  // removal.
  const InstallPlan plan = planOf({{.path = "a.txt", .before = "old\n", .after = "new\n"},
                                   {.path = "dir/b.txt", .after = "b\n"},
                                   {.path = "gone.txt", .before = "bye\n"}});
  // Relative plan paths resolve under "/r"; the backup goes to "/backups" joined with the session
  // name, here /backups/s1.
  const InstallerBackup backup = InstallerApplier::apply(plan, "/r", disk, "/backups", "s1");
  // The map is the whole disk. gone.txt is no longer under /r, the created b.txt gets no saved
  // copy and no backupPath, saved copies keep their relative path under files/, and with no record
  // in the plan the JSON has no record key.
  const std::map<std::string, std::string> expected = {
      {"/r/a.txt", "new\n"},
      {"/r/dir/b.txt", "b\n"},
      {"/backups/s1/files/a.txt", "old\n"},
      {"/backups/s1/files/gone.txt", "bye\n"},
      {"/backups/s1/backup.json",
       "{\n"
       "  \"action\" : \"install\",\n"
       "  \"files\" : [\n"
       "    {\n"
       "      \"backupPath\" : \"/backups/s1/files/a.txt\",\n"
       "      \"path\" : \"a.txt\"\n"
       "    },\n"
       "    {\n"
       "      \"path\" : \"dir/b.txt\"\n"
       "    },\n"
       "    {\n"
       "      \"backupPath\" : \"/backups/s1/files/gone.txt\",\n"
       "      \"path\" : \"gone.txt\"\n"
       "    }\n"
       "  ],\n"
       "  \"folder\" : \"/backups/s1\",\n"
       "  \"kind\" : \"android\",\n"
       "  \"root\" : \"/r\"\n"
       "}"},
  };
  EXPECT_EQ(disk.files(), expected);
  // The written JSON decodes to a backup equal to the returned one, so a later restore can work
  // from the file alone.
  EXPECT_EQ(KestrelJSON::decoder().decode<InstallerBackup>(disk.files().at("/backups/s1/backup.json")), backup);

  // Restore puts the old text back over later edits and removes what apply created.
  disk.write("/r/a.txt", "edited later\n");
  // restore does not compare against the plan's after text, so a change made after apply is
  // overwritten as well.
  InstallerApplier::restore(backup, disk);
  EXPECT_EQ(disk.read("/r/a.txt"), "old\n");
  EXPECT_EQ(disk.read("/r/gone.txt"), "bye\n");
  EXPECT_FALSE(disk.exists("/r/dir/b.txt"));
}

TEST(InstallerApply, AnEmptyPlanStillWritesItsBackup) {
  MemoryFileSystem disk;
  InstallPlan plan = planOf({});
  plan.record = InstallRecord{.kind = InstallerKind::android};
  // The trailing slash in "/b/" still gives the folder /b/s, as the read below shows.
  const InstallerBackup backup = InstallerApplier::apply(plan, "/r", disk, "/b/", "s");
  const std::string json = disk.read("/b/s/backup.json").value();
  // An empty plan still writes an empty files array, and the plan's record is carried into both
  // the JSON and the returned backup.
  EXPECT_NE(json.find("\"files\" : [],"), std::string::npos) << json;
  EXPECT_NE(json.find("\"record\" : {"), std::string::npos);
  // Only backup.json exists: nothing in the project and no files/ copies.
  EXPECT_EQ(disk.files().size(), 1U);
  EXPECT_EQ(backup.record, plan.record);
}

TEST(InstallerApply, AnyChangeSincePlanningStopsEverything) {
  struct Case {
    const char* name;
    FileChange change;
  };
  // Each bad change comes after a valid creation of ok.txt, so the refusal must happen before the
  // first change is written. The cases are: a before text that differs from disk; disk holding a
  // CRLF ending where the plan expects LF, so line endings count; a creation over an existing
  // file; a missing file; the path given in the second constructor argument, which this case calls
  // unreadable; and "dir", which is a folder because /r/dir/f exists.
  const std::vector<Case> cases = {
      {"edited", {.path = "a.txt", .before = "other\n", .after = "x"}},
      {"line endings only", {.path = "crlf.txt", .before = "a\n", .after = "x"}},
      {"appeared", {.path = "a.txt", .after = "x"}},
      {"vanished", {.path = "missing.txt", .before = "a", .after = "x"}},
      {"unreadable", {.path = "latin.txt", .before = "a", .after = "x"}},
      {"folder where a file is created", {.path = "dir", .after = "x"}},
  };
  for (const Case& c : cases) {
    // A fresh disk per case, so an attempt that wrote something could not hide a later case's
    // result.
    MemoryFileSystem disk(MemoryFileSystem::Files{{"/r/a.txt", "old\n"}, {"/r/crlf.txt", "a\r\n"}, {"/r/dir/f", "f"}},
                          {"/r/latin.txt"});
    const auto before = disk.files();
    const InstallPlan plan = planOf({{.path = "ok.txt", .after = "fine"}, c.change});
    std::string sentence;
    EXPECT_EQ(failureOf([&] { InstallerApplier::apply(plan, "/r", disk, "/b", "s"); }, &sentence),
              InstallerError::Case::changedOnDisk)
        << c.name;
    // The sentence names the plan's relative path, not the absolute one.
    EXPECT_EQ(sentence, c.change.path + " changed since the plan was made. Review the changes again.") << c.name;
    // The disk is unchanged even though ok.txt came first in the plan.
    EXPECT_EQ(disk.files(), before) << c.name;
  }
  // Composed and decomposed forms of one text are the same text.
  MemoryFileSystem disk(MemoryFileSystem::Files{{"/r/a.txt", "caf\xC3\xA9"}});
  EXPECT_NO_THROW(
      InstallerApplier::apply(planOf({{.path = "a.txt", .before = "cafe\xCC\x81", .after = "x"}}), "/r", disk, "/b", "s"));
}

TEST(InstallerApply, RefusesUnsafeFormsBeforeWriting) {
  // The existing /b/used/backup.json makes the backup folder for session "used" already present.
  MemoryFileSystem disk(MemoryFileSystem::Files{{"/r/a.txt", "a"}, {"/b/used/backup.json", "{}"}});
  const auto before = disk.files();
  std::string sentence;
  // "../x.txt" leaves the root by its path alone, with no disk lookup needed.
  EXPECT_EQ(failureOf([&] { InstallerApplier::apply(planOf({{.path = "../x.txt", .after = "x"}}), "/r", disk, "/b", "s"); },
                      &sentence),
            InstallerError::Case::unsupported);
  EXPECT_EQ(sentence, "QUIBO won't change ../x.txt because it lies outside the project folder.");
  // The plan itself is acceptable here; only the session's backup folder makes it fail.
  EXPECT_EQ(failureOf([&] { InstallerApplier::apply(planOf({{.path = "n.txt", .after = "x"}}), "/r", disk, "/b", "used"); },
                      &sentence),
            InstallerError::Case::unsupported);
  EXPECT_EQ(sentence, "QUIBO won't write its backup to /b/used because that folder already exists.");
  // A backup kept inside the project: no change may land in it or above it.
  for (const char* path : {".q/s/backup.json", ".q"}) {
    EXPECT_EQ(failureOf([&] { InstallerApplier::apply(planOf({{.path = path, .after = "x"}}), "/r", disk, "/r/.q", "s"); },
                        &sentence),
              InstallerError::Case::unsupported);
    EXPECT_EQ(sentence, "QUIBO won't change " + std::string(path) + " because that would change the backup it keeps in /r/.q/s.");
  }
  // None of the refusals wrote anything, the backup included.
  EXPECT_EQ(disk.files(), before);
}

TEST(InstallerApply, RestoreChecksEveryEntryFirstAndStopsAtAMissingCopy) {
  // A backup with no entries; each case below fills in its own.
  const InstallerBackup base{.kind = InstallerKind::xcode, .root = "/r", .folder = "/b/s"};
  MemoryFileSystem disk(MemoryFileSystem::Files{
      {"/r/a.txt", "now"}, {"/b/s/files/a.txt", "then"}, {"/b/s/files/dir/x", "x"}, {"/b/other", "evil"}});
  const auto before = disk.files();
  // Refused cases: a second entry whose path leaves the root; a copy outside the backup's files
  // folder; a copy that reaches /b/other only through ".." segments, so paths are compared after
  // normalizing; a copy that is a folder. The first and fourth cases open with a valid entry, and
  // the unchanged disk shows every entry is checked before any is restored.
  const std::vector<std::vector<InstallerBackup::File>> refused = {
      {{.path = "a.txt", .backupPath = "/b/s/files/a.txt"}, {.path = "../etc/x"}},
      {{.path = "a.txt", .backupPath = "/b/other"}},
      {{.path = "a.txt", .backupPath = "/b/s/files/../../other"}},
      {{.path = "a.txt", .backupPath = "/b/s/files/a.txt"}, {.path = "d.txt", .backupPath = "/b/s/files/dir"}},
  };
  for (const auto& files : refused) {
    InstallerBackup backup = base;
    backup.files = files;
    EXPECT_EQ(failureOf([&] { InstallerApplier::restore(backup, disk); }), InstallerError::Case::unsupported);
    EXPECT_EQ(disk.files(), before);
  }
  InstallerBackup backup = base;
  // The copy for b.txt is simply absent, which passes the up-front checks. Entries are restored in
  // order, so a.txt has already been put back when the read of b.txt fails. That write is not
  // undone, and c.txt after it is never written.
  backup.files = {{.path = "a.txt", .backupPath = "/b/s/files/a.txt"},
                  {.path = "b.txt", .backupPath = "/b/s/files/b.txt"},
                  {.path = "c.txt", .backupPath = "/b/s/files/a.txt"}};
  std::string sentence;
  EXPECT_EQ(failureOf([&] { InstallerApplier::restore(backup, disk); }, &sentence), InstallerError::Case::unreadable);
  EXPECT_EQ(sentence, "Couldn't read /b/s/files/b.txt.");
  EXPECT_EQ(disk.read("/r/a.txt"), "then");
  EXPECT_FALSE(disk.exists("/r/c.txt"));
}

TEST(InstallerApply, OnDiskPruningTreatsALoneDSStoreAsEmptyAndKeepsTheRoot) {
  const TemporaryFolder folder("installer-apply");
  const std::string root = folder.path().string() + "/proj";
  const std::string backups = folder.path().string() + "/backups";
  // LocalFileSystem is given the folders it may write in.
  LocalFileSystem disk({root, backups});
  disk.write(root + "/sub/deep/x.txt", "x\n");
  disk.write(root + "/sub/deep/.DS_Store", "ds");
  disk.write(root + "/keep/y.txt", "y\n");
  disk.write(root + "/keep/other", "o");
  // Both changes are removals. sub/deep is left holding only .DS_Store, which counts as empty, so
  // pruning climbs to sub and removes it. keep still holds "other" and stays.
  const InstallerBackup backup = InstallerApplier::apply(
      planOf({{.path = "sub/deep/x.txt", .before = "x\n"}, {.path = "keep/y.txt", .before = "y\n"}}), root, disk,
      backups, "s");
  EXPECT_FALSE(stdfs::exists(root + "/sub"));
  EXPECT_TRUE(stdfs::exists(root + "/keep/other"));
  stdfs::remove(root + "/keep/other");
  // Called directly with the removed file's path, pruning now removes the emptied keep and stops
  // at the root itself.
  InstallerApplier::pruneEmptyDirectories(root + "/keep/y.txt", root, disk);
  EXPECT_FALSE(stdfs::exists(root + "/keep"));
  EXPECT_TRUE(stdfs::is_directory(root));

  // restore recreates the folders that pruning removed.
  InstallerApplier::restore(backup, disk);
  EXPECT_EQ(disk.read(root + "/sub/deep/x.txt"), "x\n");
  EXPECT_EQ(disk.read(root + "/keep/y.txt"), "y\n");

  // Restoring a creation removes the file and the folders it emptied.
  const InstallerBackup created =
      InstallerApplier::apply(planOf({{.path = "new/dir/z.txt", .after = "z"}}), root, disk, backups, "t");
  EXPECT_TRUE(stdfs::exists(root + "/new/dir/z.txt"));
  InstallerApplier::restore(created, disk);
  EXPECT_FALSE(stdfs::exists(root + "/new"));
  EXPECT_TRUE(stdfs::exists(backups + "/t/backup.json"));
}

// The check before writing: a path whose way on disk leaves the root
// through a link is refused with the plan-finishing sentence, and nothing,
// not even the backup, is written.
TEST(InstallerApply, APathLeavingThroughALinkIsRefusedBeforeAnythingIsWritten) {
  const TemporaryFolder folder("installer-apply");
  const std::string root = folder.path().string() + "/proj";
  const std::string outside = folder.path().string() + "/outside";
  const std::string backups = folder.path().string() + "/backups";
  stdfs::create_directories(root);
  stdfs::create_directories(outside);
  // The file system may write to outside, so the refusal must come from the applier's own path
  // check.
  LocalFileSystem disk({root, backups, outside});  // even a file system that may write there
  disk.write(outside + "/main.dart", "old\n");
  // lib/main.dart looks inside the root by its text; only resolving the link on disk shows it
  // leads to outside.
  stdfs::create_directory_symlink(outside, root + "/lib");
  const InstallPlan plan = planOf({{.path = "a.txt", .after = "a\n"},
                                   {.path = "lib/main.dart", .before = "old\n", .after = "new\n"}});
  std::string sentence;
  EXPECT_EQ(failureOf([&] { InstallerApplier::apply(plan, root, disk, backups, "s"); }, &sentence),
            InstallerError::Case::unsupported);
  // The sentence names the link component, "lib", rather than the whole path.
  EXPECT_EQ(sentence, "QUIBO won't change lib/main.dart because lib is a link that leads outside the project folder.");
  // The backups folder was never created, so the check ran before even the backup was written.
  EXPECT_FALSE(stdfs::exists(backups));
  EXPECT_FALSE(stdfs::exists(root + "/a.txt"));

  // A hand-made backup naming the same path through the link. Its restore is refused too, and the
  // file outside keeps its text.
  disk.write(backups + "/t/files/lib/main.dart", "saved\n");
  const InstallerBackup backup{.kind = InstallerKind::flutter,
                               .action = InstallPlan::Action::install,
                               .root = root,
                               .folder = backups + "/t",
                               .files = {{.path = "a.txt"},
                                         {.path = "lib/main.dart", .backupPath = backups + "/t/files/lib/main.dart"}}};
  EXPECT_EQ(failureOf([&] { InstallerApplier::restore(backup, disk); }), InstallerError::Case::unsupported);
  EXPECT_EQ(disk.read(outside + "/main.dart"), "old\n");

  // A backup kept inside the project, and a link there that leads into it:
  // a change through the link would overwrite what the backup just saved.
  stdfs::create_directory_symlink(root + "/.q", root + "/ios");
  EXPECT_EQ(failureOf([&] {
              InstallerApplier::apply(planOf({{.path = "ios/s/files/a.txt", .after = "x"}}), root, disk, root + "/.q", "s");
            },
                      &sentence),
            InstallerError::Case::unsupported);
  EXPECT_EQ(sentence, "QUIBO won't change ios/s/files/a.txt because that would change the backup it keeps in " + root +
                          "/.q/s.");
  // The refusal came before the backup folder was created.
  EXPECT_FALSE(stdfs::exists(root + "/.q"));
}

// Every entry under `folder`, links not followed: a file with its text, a
// link with its own, anything else by its kind.
std::map<std::string, std::string> contentsOf(const stdfs::path& folder) {
  std::map<std::string, std::string> contents;
  // recursive_directory_iterator does not follow directory links by default, so a link to a folder
  // is listed once as a link and not entered.
  for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(folder)) {
    // Keys are relative to the folder so that two snapshots of one test compare equal.
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      contents[name] = "link to " + stdfs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      contents[name] = Files::read(entry.path());
    } else {
      // A FIFO, for instance, shows up as "other".
      contents[name] = entry.is_directory() ? "folder" : "other";
    }
  }
  return contents;
}

// Backups edited or planted by hand, kept beside the project or inside it:
// a saved copy is read from the backup itself only, through no link, and a
// refused restore changes nothing anywhere.
TEST(InstallerApply, RestoreTakesSavedCopiesFromItsOwnBackupOnly) {
  struct Case {
    const char* name;
    const char* backup;  // the backup folder, below the test's folder
    // Runs after the standard files and copies are written, to change the disk into the case's
    // shape.
    std::function<void(const std::string& base, const std::string& copies)> plant;
    // Entries appended after a fixed valid a.txt entry, which would be restored first if checks
    // and writes were interleaved.
    std::vector<InstallerBackup::File> (*files)(const std::string& base, const std::string& copies);
    std::string why;  // the sentence after "QUIBO won't "
  };
  const auto linkTo = [](const std::string& target, const std::string& at) { stdfs::create_symlink(target, at); };
  const auto nothing = [](const std::string&, const std::string&) {};
  const std::vector<Case> cases = {
      {"a link put in the backup by one entry and read by the next", "proj/.backups/s",
       nothing,
       [](const std::string& base, const std::string& copies) -> std::vector<InstallerBackup::File> {
         // The first entry would place a link to secret.key at the very copy the second entry
         // reads. It is refused because its path lies inside the backup kept in the project.
         return {{.path = ".backups/s/files/Info.plist", .backupPath = copies + "/Info.plist", .linkTarget = base + "/secret.key"},
                 {.path = "Info.plist", .backupPath = copies + "/Info.plist"}};
       },
       "change .backups/s/files/Info.plist because that would change the backup it keeps in {backup}."},
      {"a link in the project into the backup kept there", "proj/.backups/s",
       [&](const std::string& base, const std::string& copies) { linkTo(copies, base + "/proj/lnk"); },
       [](const std::string&, const std::string& copies) -> std::vector<InstallerBackup::File> {
         // lnk is a project link into the copies folder, so this path reaches the backup only once
         // it is resolved.
         return {{.path = "lnk/Info.plist", .backupPath = copies + "/Info.plist"}};
       },
       "change lnk/Info.plist because that would change the backup it keeps in {backup}."},
      {"the folder holding the backup removed", "proj/.backups/s", nothing,
       [](const std::string&, const std::string&) -> std::vector<InstallerBackup::File> { return {{.path = ".backups"}}; },
       "change .backups because that would change the backup it keeps in {backup}."},
      {"a link planted in place of a copy", "backups/s",
       [&](const std::string& base, const std::string& copies) {
         // The copy itself is swapped for a link to secret.key, which lies outside every folder
         // the disk may write.
         stdfs::remove(copies + "/Info.plist");
         linkTo(base + "/secret.key", copies + "/Info.plist");
       },
       [](const std::string&, const std::string& copies) -> std::vector<InstallerBackup::File> {
         return {{.path = "Info.plist", .backupPath = copies + "/Info.plist"}};
       },
       "restore Info.plist from {copies}/Info.plist because that copy is a link or lies behind one, and links in a "
       "backup are never followed."},
      {"a link planted on the way to a copy", "backups/s",
       [&](const std::string& base, const std::string& copies) { linkTo(base, copies + "/keys"); },
       [](const std::string&, const std::string& copies) -> std::vector<InstallerBackup::File> {
         return {{.path = "Info.plist", .backupPath = copies + "/keys/secret.key"}};
       },
       "restore Info.plist from {copies}/keys/secret.key because that copy is a link or lies behind one, and links "
       "in a backup are never followed."},
      {"the files folder a link", "backups/s",
       [&](const std::string& base, const std::string& copies) {
         // The whole files folder becomes a link to the test folder, so every copy path lies
         // behind it.
         stdfs::remove_all(copies);
         linkTo(base, copies);
       },
       [](const std::string&, const std::string& copies) -> std::vector<InstallerBackup::File> {
         return {{.path = "Info.plist", .backupPath = copies + "/secret.key"}};
       },
       // The first entry's copy is refused already.
       "restore a.txt from {copies}/a.txt because that copy is a link or lies behind one, and links in a backup are "
       "never followed."},
      {"a FIFO in place of a copy", "backups/s",
       [](const std::string&, const std::string& copies) {
         stdfs::remove(copies + "/Info.plist");
         // mkfifo returns 0 on success; the copy is then refused by its kind rather than read.
         ASSERT_EQ(::mkfifo((copies + "/Info.plist").c_str(), 0600), 0);
       },
       [](const std::string&, const std::string& copies) -> std::vector<InstallerBackup::File> {
         return {{.path = "Info.plist", .backupPath = copies + "/Info.plist"}};
       },
       "restore Info.plist from {copies}/Info.plist because that copy isn't a regular file."},
  };
  // Replaces only the first occurrence of each mark; every sentence uses each mark at most once.
  const auto filled = [](std::string text, const std::string& backup, const std::string& copies) {
    for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{backup}", backup}, {"{copies}", copies}}) {
      if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), value);
    }
    return text;
  };
  for (const Case& c : cases) {
    const TemporaryFolder folder("installer-apply");
    const std::string base = folder.path().string();
    const std::string root = base + "/proj";
    // The backup lies either inside the project (proj/.backups/s) or beside it (backups/s),
    // depending on the case.
    const std::string backup = base + "/" + c.backup;
    const std::string copies = backup + "/files";
    LocalFileSystem disk({root, base + "/backups"});
    disk.write(root + "/Info.plist", "now\n");
    disk.write(root + "/a.txt", "a now\n");
    disk.write(copies + "/a.txt", "a then\n");
    disk.write(copies + "/Info.plist", "then\n");
    // Written around the disk, so the key lies outside the folders it may write in and serves as
    // the target the planted links lead to.
    Files::writeAtomically(base + "/secret.key", "PRIVATE KEY\n");
    c.plant(base, copies);
    InstallerBackup restored{.kind = InstallerKind::xcode, .root = root, .folder = backup};
    // An entry that would be restored first: nothing is, as the check of
    // every entry comes before any write.
    restored.files = {{.path = "a.txt", .backupPath = copies + "/a.txt"}};
    for (const InstallerBackup::File& entry : c.files(base, copies)) restored.files.push_back(entry);
    // Takes in the whole test folder, links unfollowed, so a write through a link or a replaced
    // link would both show up.
    const auto before = contentsOf(base);
    std::string sentence;
    EXPECT_EQ(failureOf([&] { InstallerApplier::restore(restored, disk); }, &sentence),
              InstallerError::Case::unsupported)
        << c.name;
    EXPECT_EQ(sentence, "QUIBO won't " + filled(c.why, backup, copies)) << c.name;
    EXPECT_EQ(contentsOf(base), before) << c.name;
  }
}

// A project on disk whose files the install made, later made links by the
// user: one to a file inside, one to a file outside.
class RemovedLinks : public ::testing::Test {
 protected:
  // klink.txt is a relative link to a file inside the project, and far.txt an absolute link to a
  // file outside it.
  void SetUp() override {
    stdfs::create_directories(root + "/k");
    stdfs::create_directories(outside);
    disk.write(root + "/k/target.txt", "target\n");
    disk.write(outside + "/shared.txt", "shared\n");
    stdfs::create_symlink("k/target.txt", root + "/klink.txt");
    stdfs::create_symlink(outside + "/shared.txt", root + "/far.txt");
  }

  // Returns the link's stored text, not the path it resolves to.
  std::string linkAt(const std::string& path) const { return stdfs::read_symlink(root + "/" + path).string(); }

  // Members are initialized in declaration order, so folder exists before the paths are derived
  // from it, and disk is built last from those paths.
  const TemporaryFolder folder{"installer-apply"};
  const std::string root = folder.path().string() + "/proj";
  const std::string outside = folder.path().string() + "/outside";
  const std::string backups = folder.path().string() + "/backups";
  LocalFileSystem disk{{root, backups, outside}};
};

TEST_F(RemovedLinks, ARemovedLinkComesBackAsTheLinkItWas) {
  // Both entries remove a link. Their before texts are what the links lead to, and only the links
  // go, not their targets.
  const InstallerBackup backup = InstallerApplier::apply(
      planOf({{.path = "klink.txt", .before = "target\n"}, {.path = "far.txt", .before = "shared\n"}}), root, disk,
      backups, "s");
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root + "/klink.txt")));
  EXPECT_FALSE(stdfs::exists(stdfs::symlink_status(root + "/far.txt")));
  ASSERT_EQ(backup.files.size(), 2U);
  EXPECT_EQ(backup.files[0].linkTarget, "k/target.txt");
  // The relative link's text is kept as written; the absolute one stays absolute.
  EXPECT_EQ(backup.files[1].linkTarget, outside + "/shared.txt");
  EXPECT_EQ(KestrelJSON::decoder().decode<InstallerBackup>(*disk.read(backups + "/s/backup.json")), backup);

  // Whatever stands there now gives way to the link; what it leads to is
  // left as it is.
  disk.write(root + "/klink.txt", "a file made since\n");
  disk.write(root + "/k/target.txt", "edited since\n");
  InstallerApplier::restore(backup, disk);
  EXPECT_EQ(linkAt("klink.txt"), "k/target.txt");
  EXPECT_EQ(linkAt("far.txt"), outside + "/shared.txt");
  EXPECT_EQ(disk.read(root + "/k/target.txt"), "edited since\n");
  EXPECT_EQ(disk.read(outside + "/shared.txt"), "shared\n");

  // An edit writes where the link leads, and its restore writes there again.
  const InstallerBackup edited = InstallerApplier::apply(
      planOf({{.path = "klink.txt", .before = "edited since\n", .after = "new\n"}}), root, disk, backups, "t");
  EXPECT_EQ(edited.files.at(0).linkTarget, std::nullopt);
  // Restoring the edit writes the saved text back through the link, and the link stays as it was.
  InstallerApplier::restore(edited, disk);
  EXPECT_EQ(linkAt("klink.txt"), "k/target.txt");
  EXPECT_EQ(disk.read(root + "/k/target.txt"), "edited since\n");
}

// A backup of an earlier version names no link: its copy comes back as text.
// A link's text that is not UTF-8 could not be held by backup.json as it
// is, so its removal is refused before anything changes.
TEST_F(RemovedLinks, ALinkWhoseTextIsNotUTF8IsNotRemoved) {
  // The link text carries a byte that isn't UTF-8, and the file it names is real, so the removal
  // would otherwise be valid.
  const std::string text = "k/t\xFF.txt";
  Files::writeAtomically(root + "/" + text, "t\n");
  stdfs::create_symlink(text, root + "/odd.txt");
  // Covers the project, outside and the not-yet-created backups folder.
  const auto before = contentsOf(folder.path());
  std::string sentence;
  EXPECT_EQ(failureOf([&] {
              // a.txt is created first in the plan, so the unchanged snapshot proves the refusal
              // came before any write.
              InstallerApplier::apply(planOf({{.path = "a.txt", .after = "a\n"}, {.path = "odd.txt", .before = "t\n"}}),
                                      root, disk, backups, "s");
            },
                      &sentence),
            InstallerError::Case::unsupported);
  EXPECT_EQ(sentence,
            "QUIBO won't remove odd.txt because it is a link whose target isn't UTF-8 text, which its backup couldn't "
            "put back as it is.");
  EXPECT_EQ(contentsOf(folder.path()), before);
}

TEST_F(RemovedLinks, ABackupWithoutLinksRestoresTheText) {
  // A copy saved as plain text under an old backup folder.
  disk.write(backups + "/old/files/klink.txt", "target\n");
  stdfs::remove(root + "/klink.txt");
  // JSON whose entries have no linkTarget key, as in an older backup.
  const InstallerBackup backup = KestrelJSON::decoder().decode<InstallerBackup>(
      R"({"action":"uninstall","files":[{"backupPath":")" + backups + R"(/old/files/klink.txt","path":"klink.txt"}],)"
      R"("folder":")" + backups + R"(/old","kind":"reactNative","root":")" + root + R"("})");
  // With no linkTarget, the saved text is written as a regular file where the link used to be.
  InstallerApplier::restore(backup, disk);
  EXPECT_EQ(disk.read(root + "/klink.txt"), "target\n");
  EXPECT_FALSE(stdfs::is_symlink(root + "/klink.txt"));
}

// An edited backup.json may name any link: each is put back as saved, but
// never one no link can hold, and no later entry goes out through one.
TEST_F(RemovedLinks, RestoredLinksAreNeverFollowedOut) {
  disk.write(backups + "/s/files/x.txt", "x\n");
  const InstallerBackup base{.kind = InstallerKind::reactNative, .root = root, .folder = backups + "/s"};
  // Refused: an empty link target; a target holding a NUL byte, kept by building the string with
  // an explicit length; a link dir to outside followed by a copy restored into it; the same link
  // followed by removing a file through it. In the last two, the link itself is restored before
  // the next entry is refused.
  const std::vector<std::vector<InstallerBackup::File>> refused = {
      {{.path = "a.txt", .linkTarget = ""}},
      {{.path = "a.txt", .linkTarget = std::string("k\0x", 3)}},
      {{.path = "dir", .linkTarget = outside}, {.path = "dir/x.txt", .backupPath = backups + "/s/files/x.txt"}},
      {{.path = "dir", .linkTarget = outside}, {.path = "dir/shared.txt"}},
  };
  for (const auto& files : refused) {
    InstallerBackup backup = base;
    backup.files = files;
    EXPECT_EQ(failureOf([&] { InstallerApplier::restore(backup, disk); }), InstallerError::Case::unsupported)
        << files.front().path;
  }
  EXPECT_EQ(stdfs::read_symlink(root + "/dir"), outside);  // the link itself was the project's to put back
  EXPECT_FALSE(stdfs::exists(root + "/a.txt"));
  EXPECT_EQ(disk.read(outside + "/shared.txt"), "shared\n");
  // Neither a write nor a removal went out through the restored link.
  EXPECT_FALSE(stdfs::exists(outside + "/x.txt"));

  // A file system without links refuses to make one.
  MemoryFileSystem memory;
  InstallerBackup backup = base;
  backup.files = {{.path = "a.txt", .linkTarget = "k"}};
  // The failure here is a FileError from the in-memory disk, not an InstallerError from the
  // applier.
  EXPECT_THROW(InstallerApplier::restore(backup, memory), FileError);
}

TEST(InstallerApply, PruningUnderAnEmptyRootNeverTouchesAnAbsoluteFolder) {
  const TemporaryFolder folder("installer-apply");
  const std::string dir = folder.path().string() + "/empty";
  stdfs::create_directories(dir);
  // No folders are passed to LocalFileSystem here.
  LocalFileSystem disk;
  // The absolute folder lies under neither root, so pruning must stop without removing it, even
  // though it is empty.
  for (const char* root : {"", "."}) {
    // x.txt never existed, and dir is empty, so dir would be removed if it counted as lying under
    // either root.
    InstallerApplier::pruneEmptyDirectories(dir + "/x.txt", root, disk);
    EXPECT_TRUE(stdfs::is_directory(dir)) << root;
  }
}

}  // namespace
}  // namespace Kestrel::InstallerApplyTests
