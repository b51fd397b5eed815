/*
 * Checks CompiledPatterns, a set of ICU regex patterns compiled once and shared. Each thread
 * builds its own Matchers from the set, indexed like the patterns. A pattern that fails to compile
 * must end the process with a message naming the source file that asked for it and the pattern's
 * text.
 */
#include "KestrelProtocol/Support/CompiledPatterns.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <thread>

namespace Kestrel::CompiledPatternsTests {
namespace {

const CompiledPatterns& wordAndNumber() {
  // The set is a function-local static, so it is compiled once even when both the test thread and
  // the spawned thread ask for it.
  static const CompiledPatterns& set = CompiledPatterns::make(std::array<std::string_view, 2>{R"(\w+)", R"(\d+)"});
  return set;
}

// Points the matcher at text and returns its first match as UTF-8, or an empty string when nothing
// matches.
std::string firstMatch(icu::RegexMatcher& m, const icu::UnicodeString& text) {
  m.reset(text);
  UErrorCode status = U_ZERO_ERROR;
  std::string found;
  if (m.find(status)) m.group(status).toUTF8String(found);
  return found;
}

TEST(CompiledPatterns, EachThreadMatchesWithItsOwnMatchers) {
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8("-- abc 42");
  CompiledPatterns::Matchers mine(wordAndNumber());
  EXPECT_EQ(wordAndNumber().size(), 2u);
  EXPECT_EQ(firstMatch(mine[0], text), "abc");
  EXPECT_EQ(firstMatch(mine[1], text), "42");
  // The second thread builds Matchers from the same shared set and must get its own matcher
  // objects, not this thread's.
  std::thread([&] {
    CompiledPatterns::Matchers theirs(wordAndNumber());
    EXPECT_NE(&theirs[1], &mine[1]);
    EXPECT_EQ(firstMatch(theirs[1], text), "42");
  }).join();
  // Matchers stays usable after release(), and the next lookup still finds the word.
  mine.release();
  EXPECT_EQ(firstMatch(mine[0], text), "abc");
}

TEST(CompiledPatternsDeathTest, PatternThatDoesNotCompileStopsNamingItsSourceFile) {
  // The threadsafe style runs the death check in a freshly started copy of the test binary instead
  // of forking a process that has already used threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected message must name this file and quote the failing pattern; the regex escapes the
  // dot and the parenthesis.
  EXPECT_DEATH(CompiledPatterns::make(std::array<std::string_view, 2>{"ok", "(unclosed"}),
               "CompiledPatternsTests\\.cpp: the pattern \\(unclosed does not compile");
}

}  // namespace
}  // namespace Kestrel::CompiledPatternsTests
