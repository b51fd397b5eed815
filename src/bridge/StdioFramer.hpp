#pragma once
// Splits the byte stream an agent writes to standard input into messages,
// one per line, and frames outgoing messages the same way.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class StdioFramer {
public:
  // A peer that never sends a line feed must not be able to exhaust memory,
  // so a line may be at most this long. No real message comes near it.
  static constexpr std::size_t defaultMaxLineBytes = std::size_t{64} << 20;

  explicit StdioFramer(std::size_t maxLineBytes = defaultMaxLineBytes);

  // Appends one read's bytes and returns, in order of arrival, the complete
  // lines that now hold something other than spaces and tabs, each without
  // its line feed and without one trailing carriage return. Bytes are never
  // decoded. What follows the last line feed is kept for the next call.
  //
  // A line longer than the limit (counted before its carriage return is
  // dropped) is discarded whole, however the reads split it: its buffered
  // part is freed at once and the rest of it is skipped up to its line feed.
  std::vector<std::string> push(std::string_view bytes);

  // The message followed by exactly one line feed, and nothing else.
  static std::string frame(std::string_view message);

  // The unfinished line held since the last line feed.
  std::string_view buffer() const { return buffer_; }

  // Whether the rest of an over-long line is being skipped.
  bool discarding() const { return discarding_; }

  // How many over-long lines ended (their line feed arrived) since the last
  // call; each deserves the answer to unreadable input.
  std::size_t takeDiscardedLines();

private:
  void finishLine(std::string_view head, std::string_view rest, std::vector<std::string>& lines);

  std::string buffer_;
  std::size_t maxLineBytes_;
  bool discarding_ = false;
  std::size_t discardedLines_ = 0;
};

}  // namespace Kestrel
