#include "bridge/StdioFramer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrel::StdioFramerTests {
namespace {

using Lines = std::vector<std::string>;

// Feeds the reads in order and collects every line handed on.
Lines feed(StdioFramer& framer, const std::vector<std::string>& reads) {
  Lines all;
  for (const std::string& read : reads) {
    for (std::string& line : framer.push(read)) all.push_back(std::move(line));
  }
  return all;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> reads;
  Lines lines;
  std::string tail;
};

TEST(StdioFramer, SplitsReadsIntoLines) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::vector<SplitCase> cases = {
      {"crlf", {ping + "\r\n"}, {ping}, ""},
      {"two and a partial", {"one\ntwo\nthr"}, {"one", "two"}, "thr"},
      {"partial finished by a lone feed", {"one\nthr", "ee", "\n"}, {"one", "three"}, ""},
      {"split over reads", {"{\"a\":", "1", "}\r", "\n"}, {"{\"a\":1}"}, ""},
      {"blank lines skipped", {"\n \n\t \n\r\n \t\r\nx\n"}, {"x"}, ""},
      {"only one cr dropped", {"a\r\r\n"}, {"a\r"}, ""},
      {"cr inside kept", {"a\rb\n"}, {"a\rb"}, ""},
      {"cr then lf in later read", {"a\r", "\n"}, {"a"}, ""},
      {"spaces around text kept", {"  a \t\n"}, {"  a \t"}, ""},
      {"raw bytes untouched", {std::string("\xff\x00\xfe\n", 4)}, {std::string("\xff\x00\xfe", 3)}, ""},
      {"tail never handed on", {"done\nnot yet"}, {"done"}, "not yet"},
      {"nothing", {"", ""}, {}, ""},
  };
  for (const SplitCase& c : cases) {
    StdioFramer framer;
    EXPECT_EQ(feed(framer, c.reads), c.lines) << c.name;
    EXPECT_EQ(framer.buffer(), c.tail) << c.name;
  }
}

TEST(StdioFramer, OneByteAtATimeKeepsMultiByteText) {
  const std::string input = "{\"t\":\"h\xC3\xA9llo \xF0\x9F\x93\x8D\"}\r\n\r\nnext\n";
  StdioFramer framer;
  Lines lines;
  for (char byte : input) {
    for (std::string& line : framer.push(std::string_view(&byte, 1))) lines.push_back(std::move(line));
  }
  EXPECT_EQ(lines, (Lines{"{\"t\":\"h\xC3\xA9llo \xF0\x9F\x93\x8D\"}", "next"}));
  EXPECT_TRUE(framer.buffer().empty());
}

TEST(StdioFramer, DropsLinesLongerThanTheLimitHoweverTheyArrive) {
  // A limit of 4 bytes: "abcd" fits, "abcde" does not, counted before the
  // carriage return is dropped.
  StdioFramer framer(4);
  EXPECT_EQ(feed(framer, {"abcd\nabcde\nok\n"}), (Lines{"abcd", "ok"}));
  EXPECT_EQ(framer.takeDiscardedLines(), 1u);
  EXPECT_EQ(framer.takeDiscardedLines(), 0u);
  EXPECT_EQ(feed(framer, {"abc\r\n"}), (Lines{"abc"}));
  EXPECT_EQ(feed(framer, {"abcd\r\n"}), Lines{});
  EXPECT_EQ(framer.takeDiscardedLines(), 1u);

  // Split over reads: the buffered part is freed as soon as it is too long,
  // the rest is skipped up to its line feed, and the next line is intact.
  EXPECT_EQ(feed(framer, {"ab", "cde"}), Lines{});
  EXPECT_TRUE(framer.buffer().empty());
  EXPECT_TRUE(framer.discarding());
  EXPECT_EQ(framer.takeDiscardedLines(), 0u);  // counted once its line feed comes
  EXPECT_EQ(feed(framer, {"fghij", "klm\nne", "xt\n"}), (Lines{"next"}));
  EXPECT_FALSE(framer.discarding());
  EXPECT_EQ(framer.takeDiscardedLines(), 1u);

  // A tail of exactly the limit stays buffered.
  EXPECT_EQ(feed(framer, {"wxyz"}), Lines{});
  EXPECT_EQ(framer.buffer(), "wxyz");
  EXPECT_EQ(feed(framer, {"\n"}), (Lines{"wxyz"}));
}

TEST(StdioFramer, FrameAddsExactlyOneLineFeed) {
  EXPECT_EQ(StdioFramer::frame(R"({"id":1})"), "{\"id\":1}\n");
  EXPECT_EQ(StdioFramer::frame(""), "\n");
  EXPECT_EQ(StdioFramer::frame("a\r"), "a\r\n");
}

}  // namespace
}  // namespace Kestrel::StdioFramerTests
