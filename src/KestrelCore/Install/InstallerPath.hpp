#pragma once
// The path rules every installer shares. Paths in plans are relative to the
// project root and reach the disk through `join`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class InstallerFileSystem;

namespace InstallerPath {

// The path to use for a file of the project: an absolute path, or any path
// under the root "" or ".", stays as it is; otherwise root + "/" + path
// (one "/" when the root ends with one). Nothing is normalised.
std::string join(std::string_view root, std::string_view path);
// The components between "/", empty ones dropped, in order.
std::vector<std::string_view> components(std::string_view path);
// "." and empty components dropped and ".." applied lexically: a ".." with
// nothing before it is kept, and a later one takes it back ("a/../../b" gives
// "../b", "../../b" gives "b").
std::string normalize(std::string_view path);
// The platform's lexical standardisation: a leading "~" becomes `home`,
// empty and "." components go, ".." is resolved in absolute paths only
// (never above "/"), and no trailing "/" remains.
std::string standardized(std::string_view path, std::string_view home);
std::string standardized(std::string_view path);  // with this user's home folder
// The path as it stands when it begins with "/", else joined to the working
// directory; nothing is standardised.
std::string absolute(std::string_view path);
// `target` relative to the directory `from`, both standardised; "." when
// they are the same.
std::string relative(std::string_view from, std::string_view target);
// Whether `path` lies strictly inside `root` (the root itself does not);
// every path but "", "." and "/" lies inside the root "" or ".".
bool isInside(std::string_view path, std::string_view root);
// Whether the project path `path` reaches outside `root`: both made absolute
// (against the working directory) and standardised, the joined path must lie
// strictly inside the root. Paths read from project files pass through here
// before anything is read or written at them.
bool leavesRoot(std::string_view root, std::string_view path);
// As `normalize`, but a ".." takes back only a name: "../../b" stays as it
// is, and "a/../../b" gives "../b", the place a walk would reach.
std::string collapsed(std::string_view path);
// Whether the relative path `path` leads outside the folder it is taken in,
// or to that folder itself, by its own names: an absolute path does, as does
// one whose ".." climb above its start. Lexical, like `leavesRoot`, but
// needs neither a root nor the working directory.
bool leavesFolder(std::string_view path);
// `read` of the joined path.
std::optional<std::string> read(std::string_view path, const InstallerFileSystem& fs, std::string_view root);
// `list` of the joined path: the sorted names, none for no folder.
std::optional<std::vector<std::string>> list(std::string_view path, const InstallerFileSystem& fs,
                                             std::string_view root);
// `isDirectory` of the joined path.
bool isDirectory(std::string_view path, const InstallerFileSystem& fs, std::string_view root);

}  // namespace InstallerPath
}  // namespace Kestrel
