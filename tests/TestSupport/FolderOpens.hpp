#pragma once
// Counts what is opened inside watched folders, and the folders themselves,
// through the kernel's file notifications: every code path that opens a
// file or lists a folder shows up, whoever does it, without a clock.
//
//   FolderOpens opens;
//   opens.watch(root);
//   store.list(10);
//   EXPECT_EQ(opens.take(), std::vector<std::filesystem::path>{root});  // the root was listed

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <vector>

namespace Kestrel::TestSupport {

class FolderOpens {
 public:
  FolderOpens() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) { EXPECT_GE(fd_, 0) << errno; }
  ~FolderOpens() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderOpens(const FolderOpens&) = delete;
  FolderOpens& operator=(const FolderOpens&) = delete;

  void watch(const std::filesystem::path& folder) {
    const int watch = ::inotify_add_watch(fd_, folder.c_str(), IN_OPEN | IN_ONLYDIR);
    ASSERT_GE(watch, 0) << folder << ": " << errno;
    folders_[watch] = folder;
  }

  // What was opened since the last call, in order: a watched folder itself
  // (listed, or entered through a descriptor) or a path inside one.
  std::vector<std::filesystem::path> take() {
    std::vector<std::filesystem::path> opened;
    alignas(inotify_event) char buffer[1 << 16];
    for (;;) {
      const ssize_t count = ::read(fd_, buffer, sizeof buffer);
      if (count <= 0) break;
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        EXPECT_EQ(event->mask & IN_Q_OVERFLOW, 0u) << "more opens than the kernel queues";
        if (const auto folder = folders_.find(event->wd); folder != folders_.end() && (event->mask & IN_OPEN)) {
          opened.push_back(event->len > 0 ? folder->second / event->name : folder->second);
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opened;
  }

 private:
  int fd_;
  std::map<int, std::filesystem::path> folders_;
};

}  // namespace Kestrel::TestSupport
