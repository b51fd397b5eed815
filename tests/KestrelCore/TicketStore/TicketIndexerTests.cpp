/*
 * Checks the stamp that TicketIndexer reads from a file: its modification time and its size.
 * TempFile supplies a scratch path, writes to it and sets its modification time through utimensat.
 * The tests read stamps back with TicketIndexer::stamp, compare them with a half-millisecond
 * tolerance, and encode and decode them as JSON.
 */
#include "KestrelCore/TicketStore/TicketIndexer.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::TicketIndexerTests {
namespace {

using TicketIndexer::Stamp;

// Gives each test its own path in the temp directory, built from the process id and a counter
// shared by all instances, and deletes whatever is at that path when the object goes out of scope.
struct TempFile {
  std::filesystem::path path;
  TempFile() {
    path = std::filesystem::temp_directory_path() /
           ("kestrel-stamp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  }
  ~TempFile() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  void write(const std::string& text) const { std::ofstream(path, std::ios::binary) << text; }
  void setModified(double secondsSince1970) const {
    // Leaves the access time alone and splits the modification time into whole seconds and
    // nanoseconds, so 1741064767.25 becomes 1741064767 s and 250000000 ns.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(secondsSince1970),
                                static_cast<long>((secondsSince1970 - static_cast<time_t>(secondsSince1970)) * 1e9)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
  static inline int counter = 0;
};

TEST(TicketIndexerStamp, EqualWithinHalfAMillisecondAndTheSameSize) {
  const struct {
    Stamp a, b;
    bool equal;
  } cases[] = {
      {{100.0, 5}, {100.0, 5}, true},
      {{100.0, 5}, {100.0004, 5}, true},
      {{100.0, 5}, {100.0005, 5}, false},  // strictly less than 0.0005
      {{100.0, 5}, {100.001, 5}, false},
      {{100.0, 5}, {100.0, 6}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.a.modified << " " << c.b.modified;
    // Each pair is checked both ways round, so the tolerance must be symmetric.
    EXPECT_EQ(c.b == c.a, c.equal);
  }
}

TEST(TicketIndexerStamp, ReadsTheFilesTimeAndSize) {
  TempFile file;
  // Before the first write the file does not exist, so no stamp can be read.
  EXPECT_FALSE(TicketIndexer::stamp(file.path.string()).has_value());
  file.write("hello");
  file.setModified(1741064767.25);  // 2025-03-04T05:06:07.25Z
  const auto first = TicketIndexer::stamp(file.path.string());
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->size, 5);
  // The stamp counts seconds from 2001, so the Unix time set above is shifted by
  // Date::secondsFrom1970To2001.
  EXPECT_NEAR(first->modified, 1741064767.25 - Date::secondsFrom1970To2001, 1e-6);

  // A 0.4 ms shift still matches the first stamp and a 1 ms shift does not, while a one-byte size
  // change breaks equality even at the original time.
  file.setModified(1741064767.2504);
  EXPECT_EQ(TicketIndexer::stamp(file.path.string()), first);
  file.setModified(1741064767.251);
  EXPECT_NE(TicketIndexer::stamp(file.path.string()), first);
  file.write("hello!");
  file.setModified(1741064767.25);
  EXPECT_NE(TicketIndexer::stamp(file.path.string()), first);
}

TEST(TicketIndexerStamp, JSONFormRequiresBothKeys) {
  const Stamp stamp{762757567.125, 2048};
  const std::string json = KestrelJSON::encoder(false).encode(stamp);
  EXPECT_EQ(json, R"({"modified":762757567.125,"size":2048})");
  EXPECT_EQ(KestrelJSON::decoder().decode<Stamp>(json), stamp);
  // Decoding throws DecodingError when either key is missing.
  EXPECT_THROW((void)KestrelJSON::decoder().decode<Stamp>(R"({"modified":1})"), DecodingError);
  EXPECT_THROW((void)KestrelJSON::decoder().decode<Stamp>(R"({"size":1})"), DecodingError);
}

}  // namespace
}  // namespace Kestrel::TicketIndexerTests
