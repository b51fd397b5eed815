#pragma once
// Reads project source for whoever shows it: the agents' code tool and the
// enricher's excerpts. Paths and roots come from tickets, so every read goes
// through the source path rule first, and the file read is the one that was
// judged.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::SourceReader {

// No source file larger than this is read.
inline constexpr std::size_t maxBytes = 4 * 1024 * 1024;

// Whether a project root would open too much: the home folder, a folder
// holding it, a folder inside its Library folder, or a root that names no
// folder at all (empty, holding a NUL byte, unresolvable).
bool isTooBroadRoot(std::string_view root, std::string_view home);

// The whole text of the file at `path` when the source path rule allows it
// under `root` (or, without one, under `home`), and none otherwise. A given
// root that is too broad allows nothing. The resolved path that was judged is
// opened without following a link swapped in since, and must be a regular
// file of at most maxBytes holding UTF-8.
std::optional<std::string> read(std::string_view path, std::optional<std::string_view> root, std::string_view home);

}  // namespace Kestrel::SourceReader
