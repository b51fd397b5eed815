/*
 * Compiles a fixed list of ICU regular expressions once and hands out per-thread matchers for
 * them. make converts each UTF-8 pattern to an ICU string, compiles it with no flags, and stops
 * the process on the first failure. Matchers then creates each pattern's matcher lazily from the
 * shared compiled set.
 */
#include "KestrelProtocol/Support/CompiledPatterns.hpp"

#include <unicode/parseerr.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Kestrel {
namespace {

// Prints the declaring source file, the pattern, ICU's error name and the offset to stderr, then
// aborts. It never returns, so callers need no failure path.
[[noreturn]] void stopOnPattern(std::string_view sourceFile, std::string_view pattern, std::string_view what,
                                UErrorCode status, std::int32_t offset) {
  std::fprintf(stderr, "%.*s: the pattern %.*s %.*s (%s at offset %d)\n", static_cast<int>(sourceFile.size()),
               sourceFile.data(), static_cast<int>(pattern.size()), pattern.data(), static_cast<int>(what.size()),
               what.data(), u_errorName(status), offset);
  std::abort();
}

}  // namespace

const CompiledPatterns& CompiledPatterns::make(std::span<const std::string_view> patterns,
                                               const char* sourceFile) {
  // Never destroyed: threads may match until the process has gone.
  auto* set = new CompiledPatterns();
  set->sourceFile_ = sourceFile;
  set->compiled_.reserve(patterns.size());
  for (std::string_view pattern : patterns) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError at{};
    const auto source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), static_cast<std::int32_t>(pattern.size())));
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(source, 0, at, status));
    if (U_FAILURE(status) || !compiled) stopOnPattern(set->sourceFile_, pattern, "does not compile", status, at.offset);
    set->compiled_.push_back(std::move(compiled));
  }
  return *set;
}

CompiledPatterns::Matchers::Matchers(const CompiledPatterns& patterns)
    : patterns_(&patterns), matchers_(patterns.size()) {}

icu::RegexMatcher& CompiledPatterns::Matchers::operator[](std::size_t index) {
  std::unique_ptr<icu::RegexMatcher>& slot = matchers_[index];
  // A slot stays empty until its first use. The index is not checked, so it must be below the
  // set's size; offset 0 is passed because no parse offset applies here.
  if (!slot) {
    UErrorCode status = U_ZERO_ERROR;
    slot.reset((*patterns_)[index].matcher(status));
    if (U_FAILURE(status) || !slot) {
      std::string pattern;
      (*patterns_)[index].pattern().toUTF8String(pattern);
      stopOnPattern(patterns_->sourceFile_, pattern, "has no matcher", status, 0);
    }
  }
  return *slot;
}

void CompiledPatterns::Matchers::release() noexcept {
  // Only the matchers go; the compiled patterns they came from are shared and stay.
  for (auto& matcher : matchers_) matcher.reset();
}

}  // namespace Kestrel
