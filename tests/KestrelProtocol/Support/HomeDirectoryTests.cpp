/*
 * Checks homeDirectory. A non-empty HOME is returned as it is. An empty or unset HOME falls back
 * to the current user's password entry, or "/" when that entry has no usable directory. ScopedHome
 * changes HOME for one block and then puts back the value it found.
 */
#include "KestrelProtocol/Support/HomeDirectory.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace Kestrel::HomeDirectoryTests {
namespace {

// Sets or clears HOME for one scope.
class ScopedHome {
 public:
  // Saves any current HOME before changing it, so the destructor can restore it. A null value
  // unsets HOME.
  explicit ScopedHome(const char* value) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    if (value != nullptr) {
      ::setenv("HOME", value, 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // Restores the saved value, or unsets HOME when none was set at construction.
  ~ScopedHome() {
    if (saved_) {
      ::setenv("HOME", saved_->c_str(), 1);
    } else {
      ::unsetenv("HOME");
    }
  }
  // Not copyable, because each copy's destructor would restore HOME.
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::optional<std::string> saved_;
};

TEST(HomeDirectory, PrefersHomeThenThePasswordEntry) {
  // Expected fallback is the password entry's directory, or "/" when the entry or its directory is
  // missing or empty.
  const passwd* entry = ::getpwuid(::getuid());
  const std::string fromDatabase =
      entry != nullptr && entry->pw_dir != nullptr && entry->pw_dir[0] != '\0' ? entry->pw_dir : "/";
  {
    // A value containing a space comes back unchanged.
    ScopedHome home("/Users/someone else");
    EXPECT_EQ(homeDirectory(), "/Users/someone else");
  }
  {
    // An empty HOME counts the same as an unset one.
    ScopedHome home("");
    EXPECT_EQ(homeDirectory(), fromDatabase);
  }
  {
    ScopedHome home(nullptr);
    EXPECT_EQ(homeDirectory(), fromDatabase);
  }
}

}  // namespace
}  // namespace Kestrel::HomeDirectoryTests
