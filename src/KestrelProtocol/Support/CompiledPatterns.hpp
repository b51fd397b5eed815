#pragma once
// Regular expressions compiled once per process from constant patterns (ICU
// syntax), and the matchers each thread keeps for them.
//
// A set is made once, on first use, and never destroyed: threads may still
// match while the process exits.
//
//   const CompiledPatterns& patterns() {
//     static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 2>{a, b});
//     return set;
//   }
//   thread_local CompiledPatterns::Matchers matchers(patterns());
//   icu::RegexMatcher& m = matchers[0];
//
// The patterns are part of the program, so one that fails to compile is a
// programming error: the program stops with the source file that declared
// the set, the pattern and ICU's reason in the message.

#include <unicode/regex.h>

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Kestrel {

class CompiledPatterns {
 public:
  // Compiles every pattern, in order, and keeps the set for the life of the
  // process. `sourceFile` is the caller's (__builtin_FILE rather than
  // std::source_location, which the clang of the fuzzing build lacks).
  static const CompiledPatterns& make(std::span<const std::string_view> patterns,
                                      const char* sourceFile = __builtin_FILE());

  CompiledPatterns(const CompiledPatterns&) = delete;
  CompiledPatterns& operator=(const CompiledPatterns&) = delete;

  std::size_t size() const noexcept { return compiled_.size(); }
  const icu::RegexPattern& operator[](std::size_t index) const { return *compiled_[index]; }

  // One thread's matchers for one set: matchers are costly to create, so
  // each is made on first use and pointed at each new text. Not shared
  // between threads.
  class Matchers {
   public:
    explicit Matchers(const CompiledPatterns& patterns);
    Matchers(const Matchers&) = delete;
    Matchers& operator=(const Matchers&) = delete;

    icu::RegexMatcher& operator[](std::size_t index);
    // Lets every matcher go (their backtracking stacks keep the size they
    // grew to); the next use makes a new one.
    void release() noexcept;

   private:
    const CompiledPatterns* patterns_;
    std::vector<std::unique_ptr<icu::RegexMatcher>> matchers_;
  };

 private:
  CompiledPatterns() = default;

  std::vector<std::unique_ptr<icu::RegexPattern>> compiled_;
  std::string_view sourceFile_;
};

}  // namespace Kestrel
