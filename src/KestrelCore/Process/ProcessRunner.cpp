#include "KestrelCore/Process/ProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
#include <span>
#include <system_error>
#include <thread>
#include <utility>

#include "KestrelProtocol/Support/HomeDirectory.hpp"
#include "KestrelProtocol/Support/Locked.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {
namespace {

using Clock = std::chrono::steady_clock;

// Faulting in tens of megabytes page by page costs more than reading them
// from the pipe.
void adviseHugePages(char* bytes, std::size_t size) {
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(bytes);
  const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (start + size) & ~(huge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The output read so far, as pieces the pipe is read straight into. Each
// piece is twice the size of the one before, up to a bound, so a large
// output takes few reads and few pieces, and nothing read is moved until
// delivery, which joins the pieces into one string of exactly the output's
// size: that join is the only copy, where growing one buffer in place would
// copy at every growth and deliver a string far larger than its bytes.
class OutputPieces {
 public:
  // Where the next read goes: never empty.
  std::span<char> room() {
    if (pieces_.empty() || pieces_.back().size == pieces_.back().capacity) {
      const std::size_t capacity =
          pieces_.empty() ? firstPiece : std::min(pieces_.back().capacity * 2, largestPiece);
      Piece piece{std::make_unique_for_overwrite<char[]>(capacity), capacity, 0};
      adviseHugePages(piece.bytes.get(), capacity);
      pieces_.push_back(std::move(piece));
    }
    Piece& last = pieces_.back();
    return {last.bytes.get() + last.size, last.capacity - last.size};
  }

  // `count` bytes were read into the room last given.
  void took(std::size_t count) {
    pieces_.back().size += count;
    size_ += count;
  }

  // Everything read, in one string; leaves this empty. Each piece goes as
  // soon as it is copied, so a large output is held little more than once.
  std::string joined() {
    std::string all;
    if (size_ > 0) {
      all.reserve(size_);
      adviseHugePages(all.data(), all.capacity());
    }
    for (Piece& piece : pieces_) {
      all.append(piece.bytes.get(), piece.size);
      piece.bytes.reset();
    }
    clear();
    return all;
  }

  void clear() {
    pieces_.clear();
    size_ = 0;
  }

 private:
  static constexpr std::size_t firstPiece = std::size_t{64} << 10;
  static constexpr std::size_t largestPiece = std::size_t{16} << 20;

  struct Piece {
    std::unique_ptr<char[]> bytes;
    std::size_t capacity;
    std::size_t size;
  };
  std::vector<Piece> pieces_;
  std::size_t size_ = 0;
};

using Delivery = std::function<void(std::int32_t, std::string)>;

// One launch. Once started it belongs to the run loop's thread, which takes
// its events (output, end of output, exit, the time-out and the quiet checks)
// one at a time, for every run in turn: that one thread is what keeps each
// run's fields consistent, and `done` makes delivery happen once.
struct RunRecord {
  pid_t pid = -1;
  int output = -1;  // the pipe's read end, non-blocking; closed at delivery
  // Readable once the child has exited: a process descriptor, or -1 where
  // the kernel gives none and the exit is looked for on every pass instead.
  int exitWatch = -1;
  OutputPieces data;
  bool exited = false;
  bool ended = false;
  bool done = false;
  std::int32_t status = 0;
  Delivery delivery;
  Clock::time_point lastData;
  Clock::time_point timeoutAt;
  // From the exit on: when quiet checks stop, and the next one.
  std::optional<Clock::time_point> quietUntil;
  Clock::time_point nextQuietCheck;

  RunRecord() = default;
  RunRecord(const RunRecord&) = delete;
  RunRecord& operator=(const RunRecord&) = delete;
  ~RunRecord() {
    for (int fd : {output, exitWatch}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

// What a pass of the loop delivers once it has handled every event.
struct Claim {
  Delivery delivery;
  std::int32_t status;
  std::string bytes;
};

// A descriptor that turns readable when the child exits; -1 where the kernel
// has none to give (older than 5.3, or a filter forbids the call). Through
// syscall: the C library's declaration of it has no C linkage here.
int processDescriptor(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Where the kernel gives no process descriptor, the exit is looked for this
// often.
constexpr auto exitPollInterval = std::chrono::milliseconds(10);

// Every run's events on one thread, started with the first run and kept for
// the life of the process: a child costs its caller's thread and nothing
// more, however many run at once.
class RunLoop {
 public:
  // The loop, started if it was not; none when no thread can be had.
  static RunLoop* shared() {
    // Never destroyed: runs may still be in flight when the process exits.
    static RunLoop* const loop = new RunLoop();
    std::lock_guard held(loop->lock_);
    if (!loop->started_) {
      if (loop->wake_ < 0) return nullptr;
      try {
        std::thread([] { loop->serve(); }).detach();
      } catch (const std::system_error&) {
        return nullptr;
      }
      loop->started_ = true;
    }
    return loop;
  }

  void add(std::unique_ptr<RunRecord> run) {
    {
      std::lock_guard held(lock_);
      arriving_.push_back(std::move(run));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
  }

 private:
  RunLoop() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

  void serve() {
    std::vector<std::unique_ptr<RunRecord>> runs;
    std::vector<pollfd> watched;
    std::vector<Claim> claims;
    for (;;) {
      {
        std::lock_guard held(lock_);
        for (std::unique_ptr<RunRecord>& run : arriving_) runs.push_back(std::move(run));
        arriving_.clear();
      }
      watched.assign(1, pollfd{wake_, POLLIN, 0});
      std::optional<Clock::time_point> wake;
      const auto wakeBy = [&](Clock::time_point at) { wake = wake ? std::min(*wake, at) : at; };
      const Clock::time_point now = Clock::now();
      for (const std::unique_ptr<RunRecord>& run : runs) {
        // A negative descriptor is skipped by poll and keeps the places.
        watched.push_back(pollfd{run->output, POLLIN, 0});
        watched.push_back(pollfd{run->exited ? -1 : run->exitWatch, POLLIN, 0});
        if (!run->exited && run->exitWatch < 0) wakeBy(now + exitPollInterval);
        if (run->done) continue;
        wakeBy(run->timeoutAt);
        if (run->quietUntil) wakeBy(run->nextQuietCheck);
      }
      timespec wait{};
      if (wake) {
        const auto left = std::max(Clock::duration::zero(), *wake - now);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
        wait.tv_sec = static_cast<time_t>(seconds.count());
        wait.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds).count());
      }
      if (::ppoll(watched.data(), watched.size(), wake ? &wait : nullptr, nullptr) < 0 && errno != EINTR) {
        // Nothing sensible is left to wait on; look again shortly.
        std::this_thread::sleep_for(exitPollInterval);
      }
      if (watched[0].revents != 0) {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t drained = ::read(wake_, &count, sizeof count);
      }
      // Output and exits first, then the clock: what a tool wrote before a
      // check is due is in its result, however late this thread got to run.
      for (std::size_t i = 0; i < runs.size(); ++i) {
        RunRecord& run = *runs[i];
        if (watched[1 + 2 * i].revents != 0 && run.output >= 0) readAvailable(run, claims);
        if (!run.exited && (watched[2 + 2 * i].revents != 0 || run.exitWatch < 0)) takeExit(run, claims);
      }
      const Clock::time_point checked = Clock::now();
      for (const std::unique_ptr<RunRecord>& run : runs) {
        if (!run->done) checkClock(*run, checked, claims);
      }
      // A delivered run whose child has been reaped is over.
      std::erase_if(runs, [](const std::unique_ptr<RunRecord>& run) { return run->done && run->exited; });
      for (Claim& claim : claims) claim.delivery(claim.status, std::move(claim.bytes));
      claims.clear();
    }
  }

  // One pass reads at most this much of one run, so that a tool writing
  // without pause does not hold the others up.
  static constexpr std::size_t readPerPass = std::size_t{16} << 20;

  static void claim(RunRecord& run, std::int32_t status, bool withOutput, std::vector<Claim>& claims) {
    if (run.done) return;
    run.done = true;
    Claim claimed{std::move(run.delivery), status, {}};
    if (withOutput) claimed.bytes = run.data.joined();
    else run.data.clear();
    claims.push_back(std::move(claimed));
    // Whatever still writes to the pipe now gets an error instead of filling it.
    if (run.output >= 0) ::close(run.output);
    run.output = -1;
  }

  // Reads what the pipe holds now, without waiting for more.
  static void readAvailable(RunRecord& run, std::vector<Claim>& claims) {
    for (std::size_t taken = 0; taken < readPerPass;) {
      const std::span<char> room = run.data.room();
      const ssize_t count = ::read(run.output, room.data(), room.size());
      if (count < 0 && errno == EINTR) continue;
      if (count < 0 && errno == EAGAIN) return;
      if (count > 0) {
        run.data.took(static_cast<std::size_t>(count));
        run.lastData = Clock::now();
        taken += static_cast<std::size_t>(count);
        continue;
      }
      // End of file; a failed read ends the output just the same.
      run.ended = true;
      ::close(run.output);
      run.output = -1;
      if (run.exited) claim(run, run.status, true, claims);
      return;
    }
  }

  // Reaps the child if it has exited. The child stays unreaped, and its id
  // its own, until here, so the time-out may signal it safely.
  static void takeExit(RunRecord& run, std::vector<Claim>& claims) {
    siginfo_t info{};
    int waited = 0;
    do {
      waited = ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG);
    } while (waited != 0 && errno == EINTR);
    if (waited == 0 && info.si_pid == 0) return;  // still running
    run.exited = true;
    // The exit status, or the number of the signal that ended it.
    run.status = waited == 0 ? info.si_status : -1;
    if (run.exitWatch >= 0) ::close(run.exitWatch);
    run.exitWatch = -1;
    if (run.ended) claim(run, run.status, true, claims);
    if (!run.done) {
      const Clock::time_point now = Clock::now();
      run.quietUntil = now + std::chrono::duration_cast<Clock::duration>(ProcessRunner::quietLimit);
      run.nextQuietCheck = now + std::chrono::duration_cast<Clock::duration>(ProcessRunner::quietInterval);
    }
  }

  static void checkClock(RunRecord& run, Clock::time_point now, std::vector<Claim>& claims) {
    if (now >= run.timeoutAt) {
      if (!run.exited) ::kill(run.pid, SIGTERM);
      claim(run, ProcessRunner::timedOut, false, claims);
      return;
    }
    if (!run.quietUntil || now < run.nextQuietCheck) return;
    // Before the output is taken as complete, whatever the pipe already
    // holds is read: the tool wrote it before it exited.
    if (run.output >= 0) readAvailable(run, claims);
    if (run.done) return;
    const auto interval = std::chrono::duration_cast<Clock::duration>(ProcessRunner::quietInterval);
    const Clock::time_point after = Clock::now();
    if (after - run.lastData < interval && after < *run.quietUntil) {
      run.nextQuietCheck = after + interval;
    } else {
      claim(run, run.status, true, claims);
    }
  }

  std::mutex lock_;  // guards `arriving_` and `started_`
  std::vector<std::unique_ptr<RunRecord>> arriving_;
  bool started_ = false;
  const int wake_;
};

bool holdsNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Far enough to mean "never" without overflowing the clock.
constexpr double longestTimeout = 1e9;

Clock::duration clampedTimeout(CommandRunning::Seconds timeout) {
  const double seconds = timeout.count() > 0 ? std::min(timeout.count(), longestTimeout) : 0.0;
  return std::chrono::duration_cast<Clock::duration>(CommandRunning::Seconds(seconds));
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  // Standard output to `outputWriteEnd`, input and error to the null device,
  // no other descriptor of this process, and every signal in its default
  // state and unblocked (a host that ignores SIGPIPE must not pass that on).
  bool prepare(int outputWriteEnd, const std::optional<std::string>& workingFolder) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    return ::posix_spawn_file_actions_adddup2(&actions, outputWriteEnd, STDOUT_FILENO) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
           ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
           (!workingFolder || ::posix_spawn_file_actions_addchdir_np(&actions, workingFolder->c_str()) == 0) &&
           ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
           ::posix_spawnattr_setsigdefault(&attributes, &all) == 0;
  }

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool isValidOutput(std::string_view bytes) {
  // Eight bytes at a time while they are ASCII, as tools' output mostly is.
  std::size_t ascii = 0;
  for (std::uint64_t word = 0; ascii + sizeof word <= bytes.size(); ascii += sizeof word) {
    std::memcpy(&word, bytes.data() + ascii, sizeof word);
    if ((word & 0x8080808080808080ull) != 0) break;
  }
  return UnicodeText::isValidUTF8(bytes.substr(ascii));
}

CommandResult decoded(std::int32_t status, std::string bytes) {
  if (!isValidOutput(bytes)) {
    // Each bad byte becomes three, so the scrubbed text grows as it is
    // built; it is handed on at its own size like any other output.
    bytes = UnicodeText::scrubbedUTF8(bytes);
    bytes.shrink_to_fit();
  }
  return {status, std::move(bytes)};
}

}  // namespace

ProcessRunner::Environment ProcessRunner::currentEnvironment() {
  Environment environment;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(text.substr(0, equals), text.substr(equals + 1));
  }
  return environment;
}

ProcessRunner::Environment ProcessRunner::environment(Environment current, std::string_view home) {
  const auto missingOrEmpty = [&](const char* key) {
    const auto found = current.find(key);
    return found == current.end() || found->second.empty();
  };
  if (missingOrEmpty("LANG") && missingOrEmpty("LC_ALL") && missingOrEmpty("LC_CTYPE")) {
    current["LANG"] = std::string(defaultLanguage);
  }
  std::string path;
  for (std::string_view folder : systemToolFolders) path.append(folder).append(":");
  for (std::string_view folder : homeToolFolders) path.append(home).append(folder).append(":");
  const auto callers = current.find("PATH");
  path += callers != current.end() ? callers->second : std::string(fallbackPath);
  current["PATH"] = std::move(path);
  return current;
}

std::optional<std::string> ProcessRunner::resolveExecutable(std::string_view tool, std::string_view path) {
  if (tool.starts_with('/')) return std::string(tool);
  if (tool.find('/') != std::string_view::npos) return std::nullopt;
  if (holdsNul(tool)) return std::string();
  while (!path.empty()) {
    const std::size_t colon = path.find(':');
    const std::string_view folder = path.substr(0, colon);
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    if (folder.empty()) continue;
    std::string candidate(folder);
    candidate.append("/").append(tool);
    struct stat info {};
    if (::stat(candidate.c_str(), &info) == 0 && !S_ISDIR(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return std::string();
}

std::optional<std::string> ProcessRunner::which(std::string_view tool) {
  const Environment child = environment(currentEnvironment(), homeDirectory());
  const auto path = child.find("PATH");
  std::optional<std::string> resolved = resolveExecutable(tool, path != child.end() ? path->second : "");
  if (resolved && resolved->empty()) return std::nullopt;
  return resolved;
}

bool ProcessRunner::launch(std::string_view tool, const std::vector<std::string>& arguments,
                           const std::optional<std::string>& workingFolder, Seconds timeout, Delivery delivery) {
  // A NUL would cut an argument short without a word.
  if (holdsNul(tool) || (workingFolder && holdsNul(*workingFolder)) ||
      std::any_of(arguments.begin(), arguments.end(), [](const std::string& a) { return holdsNul(a); })) {
    return false;
  }
  const Environment child = environment(currentEnvironment(), homeDirectory());
  const auto path = child.find("PATH");
  const std::optional<std::string> resolved = resolveExecutable(tool, path != child.end() ? path->second : "");
  if (resolved && resolved->empty()) return false;
  std::vector<std::string> argv;
  argv.reserve(arguments.size() + 2);
  argv.emplace_back(resolved ? *resolved : std::string(envProgram));
  if (!resolved) argv.emplace_back(tool);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> envp;
  envp.reserve(child.size());
  for (const auto& [key, value] : child) envp.push_back(key + "=" + value);

  auto run = std::make_unique<RunRecord>();
  int outputPipe[2];
  // Close-on-exec, so that a launch on another thread does not hand this
  // write end to its child (the output would then never end).
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) return false;
  run->output = outputPipe[0];
  const Descriptor writeEnd{outputPipe[1]};
  // Only the read end: the tool's writes still wait for room.
  if (::fcntl(run->output, F_SETFL, O_NONBLOCK) != 0) return false;
  // Fewer, larger reads for large outputs; the default size still works.
  ::fcntl(writeEnd.fd, F_SETPIPE_SZ, 1 << 20);
  SpawnSettings settings;
  if (!settings.prepare(writeEnd.fd, workingFolder)) return false;
  // The loop comes first: a child is never left running with nothing to
  // reap it.
  RunLoop* const loop = RunLoop::shared();
  if (loop == nullptr) return false;
  run->delivery = std::move(delivery);

  std::vector<char*> argPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(envp);
  run->lastData = Clock::now();
  run->timeoutAt = run->lastData + clampedTimeout(timeout);
  if (::posix_spawn(&run->pid, argv.front().c_str(), &settings.actions, &settings.attributes, argPointers.data(),
                    envPointers.data()) != 0) {
    return false;
  }
  run->exitWatch = processDescriptor(run->pid);
  loop->add(std::move(run));
  return true;
}

CommandResult ProcessRunner::run(std::string_view tool, const std::vector<std::string>& arguments,
                                 const std::optional<std::string>& workingFolder, Seconds timeout) const {
  struct Waiting {
    Locked<std::optional<CommandResult>> box;
    std::binary_semaphore ready{0};
  };
  // Shared with the delivering thread, which may still be inside release()
  // when this call returns.
  auto waiting = std::make_shared<Waiting>();
  const bool started = launch(tool, arguments, workingFolder, timeout, [waiting](std::int32_t status, std::string bytes) {
    waiting->box.set(CommandResult{status, std::move(bytes)});
    waiting->ready.release();
  });
  if (!started) return {notStarted, ""};
  waiting->ready.acquire();
  std::optional<CommandResult> result = waiting->box.withLock([](auto& stored) { return std::move(stored); });
  if (!result) return {notStarted, ""};
  return decoded(result->code, std::move(result->output));
}

void ProcessRunner::runAsync(std::string_view tool, const std::vector<std::string>& arguments,
                             const std::optional<std::string>& workingFolder, Seconds timeout,
                             Completion completion) const {
  auto shared = std::make_shared<Completion>(std::move(completion));
  // On a thread of its own, so that a slow completion holds up no other run.
  const auto complete = [shared](CommandResult result) {
    try {
      std::thread([shared, result = std::move(result)]() mutable { (*shared)(std::move(result)); }).detach();
    } catch (const std::system_error&) {
      (*shared)(std::move(result));  // no thread to be had: this one must do
    }
  };
  const auto delivery = [complete](std::int32_t status, std::string bytes) {
    complete(decoded(status, std::move(bytes)));
  };
  if (!launch(tool, arguments, workingFolder, timeout, delivery)) complete({notStarted, ""});
}

}  // namespace Kestrel
