#pragma once
// Inputs long enough that a scan slower than linear shows: a test feeds a
// pattern's worst run of about 200,000 characters and bounds the time taken
// far above what one pass takes on a slow machine under the sanitizers, and
// far below what a quadratic scan takes (minutes to hours). The benchmarks
// time the same runs; this header needs nothing of the test framework.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace Kestrel::TestSupport {

inline constexpr std::size_t longInputLength = 200'000;
inline constexpr std::chrono::seconds longInputBound{5};

// `before`, then `piece` repeated to about longInputLength bytes, then `after`.
inline std::string longRun(std::string_view piece, std::string_view before = {}, std::string_view after = {}) {
  std::string text(before);
  text.reserve(longInputLength + before.size() + after.size() + piece.size());
  while (text.size() < before.size() + longInputLength) text += piece;
  text += after;
  return text;
}

// `count` lines of `before`, `piece` repeated and `after`, each as long as
// fits in `length` bytes: for readers that skip longer lines.
inline std::string longLines(std::size_t count, std::size_t length, std::string_view before, std::string_view piece,
                             std::string_view after) {
  std::string line(before);
  while (line.size() + piece.size() + after.size() < length) line += piece;
  line += after;
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += line + "\n";
  return text;
}

// How long `call` took.
template <class Call>
std::chrono::steady_clock::duration timeTaken(Call&& call) {
  const auto start = std::chrono::steady_clock::now();
  call();
  return std::chrono::steady_clock::now() - start;
}

}  // namespace Kestrel::TestSupport
