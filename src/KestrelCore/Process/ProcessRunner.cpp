#include "KestrelCore/Process/ProcessRunner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <semaphore>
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
void adviseHugePages(std::string& buffer) {
  constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + huge - 1) & ~(huge - 1);
  const std::uintptr_t last = (start + buffer.capacity()) & ~(huge - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Appends to the output read so far. The buffer grows eightfold, so that
// few copies are made and the last one is small against the output, and is
// delivered as it is, without a copy: zeroing fresh pages is most of what
// reading a large output costs.
void appendOutput(std::string& data, const char* bytes, std::size_t count) {
  constexpr std::size_t firstCapacity = std::size_t{64} << 10;
  if (data.capacity() - data.size() < count) {
    std::string grown;
    grown.reserve(std::max({firstCapacity, data.capacity() * 8, data.size() + count}));
    adviseHugePages(grown);
    grown.append(data);
    data.swap(grown);
  }
  data.append(bytes, count);
}

enum class Phase { starting, running, abandoned };

using Delivery = std::function<void(std::int32_t, std::string)>;

// One launch, shared by its three threads: the reader (to end of file), the
// waiter (which reaps the child) and the timer (time-out and quiet checks).
// Every field is read and written under `lock`; `done` makes delivery
// happen once.
struct RunRecord {
  std::mutex lock;
  std::condition_variable changed;  // phase, exit and delivery, for the timer
  Phase phase = Phase::starting;
  std::string data;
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
  pid_t pid = -1;

  // Owned by the reader once the run has started.
  int output = -1;
  // A byte written here at delivery wakes the reader, which may be waiting
  // on a pipe that something the tool left behind holds open.
  int stopRead = -1;
  int stopWrite = -1;

  ~RunRecord() {
    for (int fd : {output, stopRead, stopWrite}) {
      if (fd >= 0) ::close(fd);
    }
  }
};

// What the thread that claimed the result delivers once it has let go of
// the lock.
struct Claim {
  Delivery delivery;
  std::int32_t status;
  std::string bytes;
};

// Under the lock; none when the result was claimed before.
std::optional<Claim> claimResult(RunRecord& run, std::int32_t status, bool withOutput) {
  if (run.done) return std::nullopt;
  run.done = true;
  Claim claim{std::move(run.delivery), status, {}};
  if (withOutput) claim.bytes = std::move(run.data);
  run.data = std::string();
  return claim;
}

// With the lock released.
void deliverClaim(RunRecord& run, std::optional<Claim> claim) {
  if (!claim) return;
  run.changed.notify_all();
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(run.stopWrite, &byte, 1);
  claim->delivery(claim->status, std::move(claim->bytes));
}

bool awaitStart(RunRecord& run) {
  std::unique_lock held(run.lock);
  run.changed.wait(held, [&] { return run.phase != Phase::starting; });
  return run.phase == Phase::running;
}

void readOutput(const std::shared_ptr<RunRecord>& run) {
  if (!awaitStart(*run)) return;
  constexpr std::size_t bufferSize = std::size_t{256} << 10;
  const std::unique_ptr<char[]> buffer(new char[bufferSize]);
  for (;;) {
    pollfd watched[2] = {{run->output, POLLIN, 0}, {run->stopRead, POLLIN, 0}};
    if (::poll(watched, 2, -1) < 0 && errno == EINTR) continue;
    if (watched[1].revents != 0) break;
    const ssize_t count = ::read(run->output, buffer.get(), bufferSize);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    std::unique_lock held(run->lock);
    if (count > 0) {
      if (run->done) break;
      appendOutput(run->data, buffer.get(), static_cast<std::size_t>(count));
      run->lastData = Clock::now();
      continue;
    }
    // End of file; a failed read ends the output just the same.
    run->ended = true;
    std::optional<Claim> claim;
    if (run->exited) claim = claimResult(*run, run->status, true);
    held.unlock();
    deliverClaim(*run, std::move(claim));
    break;
  }
  // Whatever still writes to the pipe now gets an error instead of filling it.
  ::close(run->output);
  run->output = -1;
}

void awaitExit(const std::shared_ptr<RunRecord>& run) {
  if (!awaitStart(*run)) return;
  // Waits without reaping, so that the child's id stays its own (and the
  // timer may signal it) until `exited` is set under the lock.
  siginfo_t info{};
  int waited = 0;
  do {
    waited = ::waitid(P_PID, static_cast<id_t>(run->pid), &info, WEXITED | WNOWAIT);
  } while (waited != 0 && errno == EINTR);
  // The exit status, or the number of the signal that ended it.
  const std::int32_t status = waited == 0 ? info.si_status : -1;
  std::optional<Claim> claim;
  {
    std::lock_guard held(run->lock);
    run->exited = true;
    run->status = status;
    if (run->ended) claim = claimResult(*run, status, true);
    if (!run->done) {
      const Clock::time_point now = Clock::now();
      run->quietUntil = now + std::chrono::duration_cast<Clock::duration>(ProcessRunner::quietLimit);
      run->nextQuietCheck = now + std::chrono::duration_cast<Clock::duration>(ProcessRunner::quietInterval);
    }
  }
  run->changed.notify_all();
  if (waited == 0) {
    while (::waitpid(run->pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  deliverClaim(*run, std::move(claim));
}

void watchClock(const std::shared_ptr<RunRecord>& run) {
  std::unique_lock held(run->lock);
  run->changed.wait(held, [&] { return run->phase != Phase::starting; });
  if (run->phase != Phase::running) return;
  const auto interval = std::chrono::duration_cast<Clock::duration>(ProcessRunner::quietInterval);
  while (!run->done) {
    const Clock::time_point wake = run->quietUntil ? std::min(run->timeoutAt, run->nextQuietCheck) : run->timeoutAt;
    run->changed.wait_until(held, wake);
    if (run->done) return;
    const Clock::time_point now = Clock::now();
    std::optional<Claim> claim;
    if (now >= run->timeoutAt) {
      if (!run->exited) ::kill(run->pid, SIGTERM);
      claim = claimResult(*run, ProcessRunner::timedOut, false);
    } else if (run->quietUntil && now >= run->nextQuietCheck) {
      if (now - run->lastData < interval && now < *run->quietUntil) {
        run->nextQuietCheck = now + interval;
      } else {
        claim = claimResult(*run, run->status, true);
      }
    }
    if (claim) {
      held.unlock();
      deliverClaim(*run, std::move(claim));
      return;
    }
  }
}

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
  if (!isValidOutput(bytes)) bytes = UnicodeText::scrubbedUTF8(bytes);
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

  auto run = std::make_shared<RunRecord>();
  int outputPipe[2];
  // Close-on-exec, so that a launch on another thread does not hand this
  // write end to its child (the output would then never end).
  if (::pipe2(outputPipe, O_CLOEXEC) != 0) return false;
  run->output = outputPipe[0];
  const Descriptor writeEnd{outputPipe[1]};
  // Fewer, larger reads for large outputs; the default size still works.
  ::fcntl(writeEnd.fd, F_SETPIPE_SZ, 1 << 20);
  int stopPipe[2];
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) return false;
  run->stopRead = stopPipe[0];
  run->stopWrite = stopPipe[1];
  SpawnSettings settings;
  if (!settings.prepare(writeEnd.fd, workingFolder)) return false;
  run->delivery = std::move(delivery);

  // The threads come first, waiting for the start: a child is never left
  // running with nothing to reap it.
  const auto abandon = [&] {
    {
      std::lock_guard held(run->lock);
      run->phase = Phase::abandoned;
    }
    run->changed.notify_all();
    return false;
  };
  try {
    std::thread(readOutput, run).detach();
    std::thread(awaitExit, run).detach();
    std::thread(watchClock, run).detach();
  } catch (const std::system_error&) {
    return abandon();
  }

  std::vector<char*> argPointers = pointersTo(argv);
  std::vector<char*> envPointers = pointersTo(envp);
  pid_t pid = -1;
  {
    std::lock_guard held(run->lock);
    run->lastData = Clock::now();
    run->timeoutAt = run->lastData + clampedTimeout(timeout);
  }
  if (::posix_spawn(&pid, argv.front().c_str(), &settings.actions, &settings.attributes, argPointers.data(),
                    envPointers.data()) != 0) {
    return abandon();
  }
  {
    std::lock_guard held(run->lock);
    run->pid = pid;
    run->phase = Phase::running;
  }
  run->changed.notify_all();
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
  const bool started = launch(tool, arguments, workingFolder, timeout, [shared](std::int32_t status, std::string bytes) {
    (*shared)(decoded(status, std::move(bytes)));
  });
  if (started) return;
  try {
    std::thread([shared] { (*shared)({notStarted, ""}); }).detach();
  } catch (const std::system_error&) {
    (*shared)({notStarted, ""});  // no thread to be had: this one must do
  }
}

}  // namespace Kestrel
