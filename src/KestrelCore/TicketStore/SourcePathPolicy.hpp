#pragma once
// The one rule for which files may be read as project source. A path is
// judged by the file it really names: made absolute, with "." and ".."
// applied and every symbolic link that exists along it followed.

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Kestrel::SourcePathPolicy {

// The lower-case extensions of files that may be read as source.
const std::set<std::string, std::less<>>& sourceExtensions();

// The fully resolved path of the file at `path` when it may be read as
// project source, and nothing otherwise. Read the file through this path, not
// through `path`: it held no symbolic link when it was judged, so what is read
// is what was judged, unless the folders change in between.
//
// The file must have a source extension (in any case) and no hidden component.
// With a non-empty `projectRoot` it must be the root or lie inside it; without
// one it must lie inside `home` but not inside its Library folder. Relative
// paths are taken from the current folder. An empty path or home, one holding
// a NUL byte, and one that cannot be resolved (a link loop, a folder that may
// not be searched) name no file, and so may not be read.
std::optional<std::string> resolvedReadablePath(std::string_view path, std::optional<std::string_view> projectRoot,
                                                std::string_view home);

// Whether the file at `path` may be read as project source; see above.
bool mayRead(std::string_view path, std::optional<std::string_view> projectRoot, std::string_view home);

}  // namespace Kestrel::SourcePathPolicy
