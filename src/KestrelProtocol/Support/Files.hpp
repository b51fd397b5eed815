#pragma once
// Whole-file reads and writes. Writes go to a temporary file in the same
// folder that is renamed into place, so a reader or a crash never sees half a
// file and a failed write leaves the old file as it was.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrel {

// A file operation that failed, with the path and the system's reason.
class FileError : public std::runtime_error {
 public:
  FileError(std::string_view action, const std::filesystem::path& path, int error);
  FileError(std::string_view action, const std::filesystem::path& path, std::string_view reason);
  const std::filesystem::path& path() const noexcept { return path_; }
  int code() const noexcept { return code_; }

 private:
  std::filesystem::path path_;
  int code_ = 0;
};

namespace Files {

// Throws FileError when the file cannot be read.
std::string read(const std::filesystem::path& path);
// For files outside input names: the whole file when it is a regular file of
// at most `maxBytes` (checked when opened and while read, in case it grows).
// The open never blocks (a FIFO or device put at the path cannot hold the
// caller), and with `followLink` false a link at the path is not followed.
// Absent on any failure.
std::optional<std::string> readRegular(const std::filesystem::path& path, std::size_t maxBytes, bool followLink);
// Throws FileError; the folder must exist. With `keepMode` a file that is
// replaced keeps its read, write and execute bits (a new one gets 0644 less
// the umask).
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, bool keepMode = false);
// Creates the folder and its missing parents; throws FileError.
void createFolders(const std::filesystem::path& path);

}  // namespace Files
}  // namespace kestrel
