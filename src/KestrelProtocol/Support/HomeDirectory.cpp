/*
 * Finds the home folder from the environment first, then from the password database through the
 * reentrant lookup, which retries with a doubled scratch buffer while the entry does not fit, and
 * ends at "/".
 */
#include "KestrelProtocol/Support/HomeDirectory.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace Kestrel {

std::string homeDirectory() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;

  const long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // A non-positive answer from sysconf means no suggested size, so the first try uses 1024 bytes.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 1024);
  // Entries larger than the suggested size exist; grow until one fits, within reason.
  while (buffer.size() <= (std::size_t{1} << 20)) {
    passwd entry{};
    passwd* found = nullptr;
    const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error == ERANGE) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == 0 && found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] != '\0') return found->pw_dir;
    break;
  }
  // Reached after any other lookup error, a missing entry or an empty home field.
  return "/";
}

}  // namespace Kestrel
