/*
 * Gives the repository and install options their record fields for reading and writing, and turns
 * a folder path into the file URL of a local repository.
 */
#include "KestrelCore/Installers/Android/AndroidInstallOptions.hpp"

#include <filesystem>
#include <system_error>

#include "KestrelCore/Install/InstallerPath.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(AndroidRepository, KESTREL_FIELD(url))

KESTREL_DEFINE_RECORD(AndroidInstallOptions, KESTREL_FIELD(version), KESTREL_FIELD(group), KESTREL_FIELD(artifact),
                      KESTREL_FIELD(catalogVersionKey), KESTREL_FIELD(catalogLibraryKey), KESTREL_FIELD(repository))

namespace {

bool isFileURLPathByte(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("-._~!&()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

AndroidRepository AndroidRepository::local(std::string_view path) {
  std::string absolute(path);
  // An empty or relative path is taken from the current folder, or from "/" when that cannot be
  // read: "repo" under /work becomes /work/repo/.
  if (absolute.empty() || absolute.front() != '/') {
    std::error_code error;
    std::string base = std::filesystem::current_path(error).string();
    if (error || base.empty()) base = "/";
    absolute = absolute.empty() ? base : InstallerPath::join(base, absolute);
  }
  if (absolute.back() != '/') absolute += '/';

  static constexpr std::string_view hexDigits = "0123456789ABCDEF";
  std::string url = "file://";
  url.reserve(url.size() + absolute.size());
  for (const char byte : absolute) {
    const auto c = static_cast<unsigned char>(byte);
    if (isFileURLPathByte(c)) {
      url += byte;
    } else {
      // Each other byte becomes "%" and two uppercase hex digits, so a space gives %20; a
      // multi-byte UTF-8 character is encoded one byte at a time.
      url += '%';
      url += hexDigits[c >> 4];
      url += hexDigits[c & 0xF];
    }
  }
  return {std::move(url)};
}

}  // namespace Kestrel
