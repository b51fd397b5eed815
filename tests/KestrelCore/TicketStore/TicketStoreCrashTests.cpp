#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KestrelCore/TicketStore/TicketStore.hpp"
#include "KestrelProtocol/Support/Base64.hpp"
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
  // In memory where the system has such a folder: a kill tests what a
  // process leaves, not the disk, and the disk's flushes would make most of
  // the time. The flushes themselves are in the save benchmark.
  const fs::path memory = "/dev/shm";
  std::error_code error;
  const bool inMemory = fs::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0;
  TestSupport::TemporaryFolder folder("kestrel-store-kill");
  const fs::path base = inMemory ? memory / folder.path().filename() : folder.path();
  struct Removal {
    fs::path path;
    ~Removal() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } removal{inMemory ? base : fs::path()};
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
      if (name.starts_with(".staging-")) inside = stagingSeen.insert(name).second || inside;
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

}  // namespace
}  // namespace Kestrel::TicketStoreCrashTests
