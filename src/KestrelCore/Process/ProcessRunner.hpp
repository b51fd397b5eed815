#pragma once
// The only way the library starts an outside tool. One run resolves the
// executable, builds the child's environment, starts the tool with its
// standard output on a pipe and its standard input and error on the null
// device, and reports exactly once: the exit status and the output, or
//   124 (timedOut)    the time-out passed first; the output is empty even
//                     when some had arrived,
//   127 (notStarted)  the tool was not found or could not be started.
// A tool killed by a signal reports the signal's number.
//
// The output counts as complete when the tool has exited and its output has
// ended, or, when something the tool left behind keeps the pipe open, once
// the output has been quiet for `quietInterval` (checked that often, until
// `quietLimit` after the exit); before it is taken as complete so, whatever
// the pipe already holds is read. At the time-out the tool is sent SIGTERM
// and nothing stronger. Every child is reaped, also after a time-out or a
// delivery on quiet output.
//
// One thread of the runner's, started with the first run, watches every
// run's pipe, exit and clock; a run costs no thread beyond its caller's.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Process/CommandRunning.hpp"

namespace Kestrel {

class ProcessRunner final : public CommandRunning {
 public:
  using Environment = std::map<std::string, std::string>;
  using Completion = std::function<void(CommandResult)>;

  static constexpr std::int32_t timedOut = 124;
  static constexpr std::int32_t notStarted = 127;
  static constexpr Seconds quietInterval{0.5};
  static constexpr Seconds quietLimit{5};

  // Where the child looks for tools before the caller's own PATH: the
  // folders the developer's package managers install into.
  static constexpr std::array<std::string_view, 2> systemToolFolders = {"/opt/homebrew/bin", "/usr/local/bin"};
  // Each after the home folder.
  static constexpr std::array<std::string_view, 4> homeToolFolders = {
      "/.local/bin", "/Library/Android/sdk/platform-tools", "/.npm-global/bin", "/.bun/bin"};
  static constexpr std::string_view fallbackPath = "/usr/bin:/bin";
  static constexpr std::string_view defaultLanguage = "en_US.UTF-8";
  // Runs tools named by a relative path, from the working folder.
  static constexpr std::string_view envProgram = "/usr/bin/env";

  CommandResult run(std::string_view tool, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& workingFolder, Seconds timeout) const override;

  // The same run without blocking: `completion` is called exactly once, on a
  // thread of its own (also when nothing could be started).
  void runAsync(std::string_view tool, const std::vector<std::string>& arguments,
                const std::optional<std::string>& workingFolder, Seconds timeout, Completion completion) const;

  // The executable a run of `tool` would start, resolved with the child
  // environment built from this process's; none when the tool would be
  // handed to env or is found nowhere.
  static std::optional<std::string> which(std::string_view tool);

  // The child's environment from `current` and the user's home folder:
  // LANG set when LANG, LC_ALL and LC_CTYPE are all missing or empty, and
  // PATH led by the tool folders above.
  static Environment environment(Environment current, std::string_view home);

  // A name beginning with "/" as it is; none for any other name holding a
  // "/" (it is run through env); else the first executable non-folder of
  // that name in the folders of `path`, or the empty text when there is
  // none (nothing is started).
  static std::optional<std::string> resolveExecutable(std::string_view tool, std::string_view path);

  // This process's environment as a map.
  static Environment currentEnvironment();

 private:
  using Delivery = std::function<void(std::int32_t status, std::string bytes)>;

  // True when the tool started; `delivery` is then called exactly once, and
  // never otherwise.
  static bool launch(std::string_view tool, const std::vector<std::string>& arguments,
                     const std::optional<std::string>& workingFolder, Seconds timeout, Delivery delivery);
};

}  // namespace Kestrel
