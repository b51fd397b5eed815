#pragma once
// The folder rules shared by sessions, process listings and the conversation
// catalog. They work on the text alone and never touch the disk, so a folder
// that no longer exists (or a link) compares as it was written.

#include <string>
#include <string_view>

namespace Kestrel::SessionPaths {

// One lexical form for comparing folders: a leading "~" (alone or before "/")
// becomes `home`; empty and "." components go; in absolute paths ".." takes
// away the component before it (nothing above the root); no trailing "/"
// unless the path is "/" itself. The empty text stays empty, and a relative
// path stays relative.
std::string normalized(std::string_view path, std::string_view home);

}  // namespace Kestrel::SessionPaths
