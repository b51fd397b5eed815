#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::TicketStoreCrashTests {
namespace {

namespace fs = std::filesystem;

// Version `v` of a ticket: every file the save writes says which version it
// belongs to, so a folder mixing two versions shows.
Ticket versioned(const std::string& id, int v) {
  const std::string tag = "version " + std::to_string(v);
  Ticket t = TestSupport::sampleTicket(id, tag + " end");
  for (int i = 0; i < 1 + v % 3; ++i) {
    t.attachments.frames.push_back(
        Frame{i * 100, ImageData{"image/png", 1, 1, Base64::encode("frame " + std::to_string(i) + " of " + tag)}});
  }
  t.attachments.clip = VideoData{};
  t.attachments.clip->base64 = Base64::encode("clip of " + tag + std::string(16 * 1024, 'c'));
  t.console = {LogLine{0, LogLine::Level::info, std::nullopt, tag + " end"}};
  return t;
}

// Empty when the ticket's folder is wholly one version; else what is wrong.
std::string wholeProblem(TicketStore& store, const std::string& id) {
  std::shared_ptr<const Ticket> ticket;
  try {
    ticket = store.loadShared(id);
  } catch (const std::exception& error) {
    return id + " is listed but does not load: " + error.what();
  }
  const std::string& note = ticket->note.text;
  if (!note.starts_with("version ")) return id + " has the note " + note;
  const int v = std::stoi(note.substr(8));
  const std::string tag = "version " + std::to_string(v);
  try {
    if (store.summary(id).find(tag + " end") == std::string::npos) return id + ": ticket.md is not " + tag;
    if (store.readFile(store.folder(id) / "console.log").find(tag + " end\n") == std::string::npos) {
      return id + ": console.log is not " + tag;
    }
    if (store.readFile(store.folder(id) / "clip.mp4") != "clip of " + tag + std::string(16 * 1024, 'c')) {
      return id + ": clip.mp4 is not " + tag;
    }
    const std::vector<TicketStore::FrameFile> frames = store.frameFiles(id);
    if (frames.size() != static_cast<std::size_t>(1 + v % 3)) return id + ": the frame index is not " + tag;
    for (std::size_t i = 0; i < frames.size(); ++i) {
      if (store.readFile(frames[i].location) != "frame " + std::to_string(i) + " of " + tag) {
        return id + ": frame " + std::to_string(i) + " is not " + tag;
      }
    }
  } catch (const std::exception& error) {
    return id + " (" + tag + "): " + error.what();
  }
  return "";
}

// A folder for the tickets, in memory where the system has one: a kill
// tests what a process leaves, not the disk, and the disk's flushes would
// make most of the time. The flushes themselves are in the save benchmark.
class ScratchFolder {
 public:
  explicit ScratchFolder(const char* purpose) : folder_(purpose), path_(folder_.path()) {
    const fs::path memory = "/dev/shm";
    std::error_code error;
    if (fs::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0) path_ = memory / path_.filename();
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (path_ != folder_.path()) fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  TestSupport::TemporaryFolder folder_;
  fs::path path_;
};

bool isLeftover(const std::string& name) { return TicketStore::leftoverKind(name) != TicketStore::Leftover::none; }

// Hidden entries, and everything inside a hidden folder, two minutes back.
void ageEverythingHidden(const fs::path& folder, bool hidden = false) {
  timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 120;
  times[1] = times[0];
  for (const auto& entry : fs::directory_iterator(folder)) {
    const bool inHidden = hidden || entry.path().filename().string().starts_with('.');
    if (fs::is_directory(fs::symlink_status(entry.path()))) ageEverythingHidden(entry.path(), inHidden);
    if (inHidden) ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
}

// A child process saves new tickets and re-saves one ticket in a loop and is
// killed at a random instant; after every kill each folder the store lists
// loads, and is one version throughout.
TEST(TicketStoreCrashTest, KilledSavesLeaveEveryFolderWhole) {
  constexpr int kills = 200;
  const ScratchFolder scratch("kestrel-store-kill");
  const fs::path& base = scratch.path();
  const fs::path root = base / "tickets";
  const TicketRenderer renderer = TicketRenderer::make("QUIBO", "quibo");
  TicketStore store(root, renderer);
  // Saved once here first, so the children inherit the compiled patterns of
  // the redactor and start saving at once; the kills then fall across a few
  // saves' time.
  store.save(versioned("Same", 1), true);
  const auto started = std::chrono::steady_clock::now();
  for (int v = 2; v <= 3; ++v) store.save(versioned("Same", v), true);
  const auto window = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  std::mt19937 random(20250304);
  // A disk busy with other work can make the measure long; the kills keep
  // within a few saves of a quiet one.
  std::uniform_int_distribution<std::int64_t> delayMicroseconds(0, std::min<std::int64_t>(2 * window.count(), 40000));
  int killsInsideASave = 0;
  std::set<std::string> stagingSeen;

  for (int kill = 0; kill < kills; ++kill) {
    // The delay counts from the end of the child's first save: a process
    // just forked under the sanitizers saves slowly at first.
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TicketStore saver(root, renderer);
      for (int v = (kill + 1) * 10000;; ++v) {
        char id[32];
        std::snprintf(id, sizeof id, "N%04d-%05d", kill, v % 10000);
        try {
          saver.save(versioned(v % 2 == 0 ? std::string("Same") : std::string(id), v), true);
        } catch (...) {
          ::_exit(3);
        }
        if (v % 10000 == 0 && ::write(started[1], "s", 1) != 1) ::_exit(4);
      }
    }
    ::close(started[1]);
    // A child that never starts (forked while another thread of this
    // program held a lock it needs) is killed all the same.
    pollfd ready{started[0], POLLIN, 0};
    if (::poll(&ready, 1, 10000) == 1) {
      char byte = 0;
      if (::read(started[0], &byte, 1) == 1) {
        std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds(random)));
      }
    }
    ::close(started[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own, status " << status;

    bool inside = false;
    for (const auto& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (TicketStore::leftoverKind(name) == TicketStore::Leftover::staging) {
        inside = stagingSeen.insert(name).second || inside;
      }
    }
    killsInsideASave += inside ? 1 : 0;
    // The re-saved ticket and the newest new ones, after every kill.
    for (const std::string& id : store.list(3)) {
      const std::string problem = wholeProblem(store, id);
      ASSERT_EQ(problem, "") << "after kill " << kill;
    }
  }
  EXPECT_GT(killsInsideASave, 0) << "no kill landed inside a save";
  ::testing::Test::RecordProperty("killsInsideASave", killsInsideASave);

  const std::vector<std::string> listed = store.list(1 << 20);

  for (const std::string& id : listed) EXPECT_EQ(wholeProblem(store, id), "");

  // Once old enough, whatever the kills left goes with the next save.
  ageEverythingHidden(root);
  store.save(versioned("Same", 1), true);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    EXPECT_FALSE(isLeftover(entry.path().filename().string())) << entry.path();
  }
  EXPECT_EQ(wholeProblem(store, "Same"), "");
}

// Eleven threads save, load, list, mark done and record deliveries on three
// overlapping tickets of one store. Run under the sanitizers; a done mark
// must survive every save after it.
TEST(TicketStoreCrashTest, ManyThreadsOnOneStore) {
  TestSupport::TemporaryFolder folder("kestrel-store-threads");
  const fs::path root = folder.path() / "tickets";
  TicketStore store(root, TicketRenderer::make("QUIBO", "quibo"));
  const std::vector<std::string> ids = {"A", "B", "C"};
  for (const std::string& id : ids) store.save(versioned(id, 0), true);

  std::mutex problemsLock;
  std::vector<std::string> problems;
  const auto report = [&](std::string problem) {
    std::lock_guard guard(problemsLock);
    problems.push_back(std::move(problem));
  };
  std::atomic<int> marked[3] = {0, 0, 0};
  constexpr int rounds = 30;

  std::vector<std::thread> threads;
  for (int t = 0; t < 11; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        const std::size_t which = static_cast<std::size_t>(t + round) % ids.size();
        const std::string& id = ids[which];
        try {
          switch (t % 5) {
            case 0:
              store.save(versioned(id, t * 1000 + round + 1), round % 2 == 0);
              break;
            case 1:
              // Each read is whole; two reads may see two versions.
              if (!store.loadShared(id)->note.text.starts_with("version ")) report(id + " has a strange note");
              if (store.summary(id).find(" end") == std::string::npos) report(id + ": ticket.md is cut");
              if (store.frameFiles(id).empty()) report(id + " has no frames");
              break;
            case 2:
              if (store.list(10) != std::vector<std::string>{"C", "B", "A"}) report("list changed");
              break;
            case 3:
              store.markDone(id, "fixed in round " + std::to_string(round));
              marked[which] = 1;
              if (!store.isDone(id)) report(id + " is not done right after its mark");
              break;
            default:
              store.recordDelivery(id, round % 2 == 0 ? "Codex" : "Claude Code");
              break;
          }
        } catch (const std::exception& error) {
          report(id + ": " + error.what());
        }
        // Marks made before any save still running must outlive it.
        for (std::size_t i = 0; i < ids.size(); ++i) {
          if (marked[i] == 1 && !store.isDone(ids[i])) report(ids[i] + " lost its done mark");
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(problems, std::vector<std::string>{});
  for (const std::string& id : ids) {
    EXPECT_EQ(wholeProblem(store, id), "");
    EXPECT_TRUE(store.isDone(id));
  }
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(root)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".tickets.lock", "A", "B", "C", "latest"}));
}


// The roads a save takes: where the file system swaps folders and makes hard
// links, and where it refuses either or both.
struct Road {
  const char* name;
  Files::Refusals refusals;
};
const Road roads[] = {{"swaps and links", {}},
                      {"no swaps", {.folderSwaps = true, .hardLinks = false}},
                      {"no links", {.folderSwaps = false, .hardLinks = true}},
                      {"no swaps, no links", {.folderSwaps = true, .hardLinks = true}}};

// The road for this process, and the children it forks, until it goes.
class OnRoad {
 public:
  explicit OnRoad(const Road& road) { Files::setRefusals(road.refusals); }
  ~OnRoad() { Files::setRefusals({}); }
  OnRoad(const OnRoad&) = delete;
  OnRoad& operator=(const OnRoad&) = delete;
};

FileError stoppedByTheTest() { return FileError("save", "X", "stopped by the test"); }

// A save of ticket X, version 1 in place, marked done, with a file and a
// folder of the user's, stopped after one of its steps.
class SaveStepTest : public ::testing::Test {
 protected:
  void SetUp() override { setUpTicket(); }

  void setUpTicket() {
    fs::remove_all(root_);
    store_ = std::make_unique<TicketStore>(root_, renderer_);
    store_->save(versioned("X", 1), true);
    store_->markDone("X", "fixed");
    done_ = Files::read(root_ / "X" / "done.json");
    std::ofstream(root_ / "X" / "notes.txt") << "mine";
    fs::create_directories(root_ / "X" / "attach");
    std::ofstream(root_ / "X" / "attach" / "kept") << "also mine";
  }

  // The steps of a save on this road, from the state setUpTicket leaves.
  int steps() {
    int count = 0;
    store_->onSaveStep([&](std::string_view) { ++count; });
    store_->save(versioned("X", 2), true);
    setUpTicket();
    return count;
  }

  // The version of X a reader finds in place, whole; 0 when there is none.
  int inPlace() {
    if (!fs::exists(fs::symlink_status(root_ / "X"))) return 0;
    const std::string problem = wholeProblem(*store_, "X");
    if (!problem.empty()) {
      ADD_FAILURE() << problem;
      return -1;
    }
    return std::stoi(store_->load("X").note.text.substr(8));
  }

  // Empty when the done mark, the user's file and the user's folder are in X
  // as they were.
  std::string usersProblem() const {
    const auto read = [&](const fs::path& path) {
      return Files::readRegular(root_ / "X" / path, 1 << 20, false).value_or("(missing)");
    };
    if (read("done.json") != done_) return "done.json is " + read("done.json");
    if (read("notes.txt") != "mine") return "notes.txt is " + read("notes.txt");
    if (read("attach/kept") != "also mine") return "attach/kept is " + read("attach/kept");
    return "";
  }

  // What the root holds besides ticket folders, `latest` and the lock.
  std::vector<std::string> strays() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root_)) {
      const std::string name = entry.path().filename().string();
      if (name != ".tickets.lock" && name != "latest" && TicketStore::leftoverKind(name) != TicketStore::Leftover::none) {
        names.push_back(name);
      }
    }
    return names;
  }

  // A save of version `v` in a child process killed right after its step
  // `at`, counted from 1; false when the save ended before that.
  bool killedSave(int v, int at) {
    const pid_t child = ::fork();
    if (child == 0) {
      TicketStore saver(root_, renderer_);
      int count = 0;
      saver.onSaveStep([&](std::string_view) {
        if (++count == at) ::kill(::getpid(), SIGKILL);
      });
      try {
        saver.save(versioned("X", v), true);
      } catch (...) {
        ::_exit(3);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "status " << status;
    return WIFSIGNALED(status);
  }

  ScratchFolder scratch_{"kestrel-store-steps"};
  const fs::path root_ = scratch_.path() / "tickets";
  const TicketRenderer renderer_ = TicketRenderer::make("QUIBO", "quibo");
  std::unique_ptr<TicketStore> store_;
  std::string done_;
};

// Killed after each step, or failing there, on every road; then a pass, or
// another save. The old or the new version is in place, never older than
// one a reader already found there, with the done mark and all the user's.
TEST_F(SaveStepTest, ASaveStoppedAfterAnyStepLosesNothing) {
  for (const Road& road : roads) {
    const OnRoad on(road);
    setUpTicket();
    const int count = steps();
    for (int at = 1; at <= count; ++at) {
      for (const bool killed : {true, false}) {
        for (const bool thenSave : {false, true}) {
          SCOPED_TRACE(std::string(road.name) + (killed ? ", killed" : ", failing") + " after step " +
                       std::to_string(at) + (thenSave ? ", then a save" : ", then a pass"));
          setUpTicket();
          int seen = 0;
          if (killed) {
            ASSERT_TRUE(killedSave(2, at));
            seen = inPlace();
          } else {
            int steps = 0;
            store_->onSaveStep([&](std::string_view) {
              if (++steps == at) throw stoppedByTheTest();
            });
            bool saved = true;
            try {
              store_->save(versioned("X", 2), true);
            } catch (const FileError&) {
              saved = false;
            }
            store_->onSaveStep({});
            // The answer is what is in place.
            seen = inPlace();
            EXPECT_EQ(seen, saved ? 2 : 1);
            if (!saved) {
              EXPECT_EQ(usersProblem(), "");
            }
          }
          if (thenSave) {
            store_->save(versioned("X", 3), true);
            EXPECT_EQ(inPlace(), 3);
          } else {
            store_->removeLeftovers();
            const int now = inPlace();
            EXPECT_TRUE(now == 1 || now == 2) << now;
            EXPECT_GE(now, seen);
          }
          EXPECT_EQ(usersProblem(), "");
          EXPECT_EQ(strays(), std::vector<std::string>{});
        }
      }
    }
  }
}

TEST_F(SaveStepTest, TwoSavesDyingInTurnLoseNothing) {
  for (const Road& road : roads) {
    const OnRoad on(road);
    setUpTicket();
    const int count = steps();
    for (int first = 1; first <= count; ++first) {
      for (int second = 1; second <= count; ++second) {
        SCOPED_TRACE(std::string(road.name) + ", killed after steps " + std::to_string(first) + " and " +
                     std::to_string(second));
        setUpTicket();
        ASSERT_TRUE(killedSave(2, first));
        int seen = inPlace();
        killedSave(3, second);
        seen = std::max(seen, inPlace());
        store_->removeLeftovers();
        const int now = inPlace();
        EXPECT_TRUE(now >= 1 && now <= 3) << now;
        EXPECT_GE(now, seen);
        EXPECT_EQ(usersProblem(), "");
        EXPECT_EQ(strays(), std::vector<std::string>{});
      }
    }
  }
}

// Where folders cannot swap and files cannot be linked, a save runs longest
// between its renames. A pass started in another program at any step waits
// for the save's end, and the save's answer is what is then in place.
TEST_F(SaveStepTest, APassInAnotherProgramWaitsForASave) {
  const OnRoad on(roads[3]);
  const int count = steps();
  for (int at = 1; at <= count; ++at) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE("step " + std::to_string(at) + (fails ? ", failing there" : ""));
      setUpTicket();
      store_->save(versioned("Y", 1), true);
      const fs::path aside = root_ / (".Y.aside-" + UUID::random());
      pid_t pass = -1;
      int steps = 0;
      store_->onSaveStep([&](std::string_view) {
        if (++steps != at) return;
        // Work for the pass: Y as a save of it that died leaves it.
        fs::rename(root_ / "Y", aside);
        pass = ::fork();
        if (pass == 0) {
          TicketStore(root_, renderer_).removeLeftovers();
          ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(fs::exists(aside)) << "the pass did not wait";
        if (fails) throw stoppedByTheTest();
      });
      bool saved = true;
      try {
        store_->save(versioned("X", 2), true);
      } catch (const FileError&) {
        saved = false;
      }
      int status = 0;
      ASSERT_GT(pass, 0);
      ::waitpid(pass, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(inPlace(), saved ? 2 : 1);
      EXPECT_EQ(usersProblem(), "");
      EXPECT_EQ(strays(), std::vector<std::string>{});
      EXPECT_EQ(wholeProblem(*store_, "Y"), "");
    }
  }
}

// One run under sudo leaves the lock file owned by root, mode 0644. Another
// user's programs still take the lock, through a descriptor for reading.
TEST(TicketStoreLockTest, TheLockIsTakenWhateverTheLockFilesMode) {
  TestSupport::TemporaryFolder folder("kestrel-store-lock");
  const fs::path root = folder.path() / "tickets";
  const TicketRenderer renderer = TicketRenderer::make("QUIBO", "quibo");
  TicketStore(root, renderer).save(versioned("X", 1), true);
  const fs::path lockFile = root / ".tickets.lock";
  ASSERT_TRUE(fs::is_regular_file(lockFile));
  const bool asRoot = ::geteuid() == 0;
  constexpr uid_t nobody = 65534;
  if (asRoot) {
    // The tickets are another user's; the lock file stays root's.
    ASSERT_EQ(::chown(root.c_str(), nobody, nobody), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.path() != lockFile) {
        ASSERT_EQ(::lchown(entry.path().c_str(), nobody, nobody), 0);
      }
    }
    fs::permissions(folder.path(), fs::perms::others_exec, fs::perm_options::add);
  } else {
    fs::permissions(lockFile, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  const int held = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(held);
    if (asRoot && (::setgid(nobody) != 0 || ::setuid(nobody) != 0)) ::_exit(5);
    if (::open(lockFile.c_str(), O_RDWR) >= 0) ::_exit(6);  // then this tests nothing
    if (::write(ready[1], "r", 1) != 1) ::_exit(4);
    try {
      TicketStore store(root, renderer);
      store.markDone("X", "while locked");
      store.save(versioned("X", 2), true);
    } catch (...) {
      ::_exit(3);
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ::close(ready[0]);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0) << "the child went on while the lock was held";
  EXPECT_FALSE(fs::exists(root / "X" / "done.json"));
  ASSERT_EQ(::flock(held, LOCK_UN), 0);
  ::close(held);
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_NE(Files::read(root / "X" / "done.json").find("while locked"), std::string::npos);
  TicketStore store(root, renderer);
  EXPECT_EQ(wholeProblem(store, "X"), "");
  EXPECT_EQ(store.load("X").note.text, "version 2 end");
}

}  // namespace
}  // namespace Kestrel::TicketStoreCrashTests
