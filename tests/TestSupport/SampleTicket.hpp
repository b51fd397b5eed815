#pragma once
// A small valid ticket and a temporary folder, for tests that save tickets.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>

#include "KestrelProtocol/Model/Ticket.hpp"

namespace Kestrel::TestSupport {

inline Ticket sampleTicket(const std::string& id, std::string note = "Pay does nothing") {
  Ticket t;
  t.id = id;
  t.createdAt = *Date::parseISO8601("2025-03-04T05:06:07.089Z");
  t.mode = CaptureMode::exact;
  t.platform = Platform::ios;
  t.note = Note{std::move(note), Note::Source::typed, std::nullopt};
  t.app = AppInfo{"Shop", "com.example.shop"};
  t.device.model = "iPhone15,2";
  t.device.osName = "iOS";
  t.device.osVersion = "17.4";
  t.device.screen = Size{393, 852};
  t.device.scale = 3;
  return t;
}

// A fresh folder named after the running test, removed with the object.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string_view purpose)
      : path_(std::filesystem::temp_directory_path() /
              (std::string(purpose) + "-" + std::to_string(::getpid()) + "-" + testName())) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  // A parameterized test's name holds "/"; kept, it would make the folder a
  // child of one that nothing removes.
  static std::string testName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
  }

  std::filesystem::path path_;
};

}  // namespace Kestrel::TestSupport
