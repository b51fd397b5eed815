#pragma once
// Moves an entry's modification time (a link's own, not what it names) into
// the past, as if a write had left it there that long ago.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <filesystem>

namespace Kestrel::TestSupport {

inline void backdate(const std::filesystem::path& path, std::chrono::seconds by = std::chrono::minutes(2)) {
  timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= static_cast<time_t>(by.count());
  times[1] = times[0];
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

}  // namespace Kestrel::TestSupport
