#pragma once
// The running processes with their argument vectors, read from the kernel
// without starting another program. Nothing here fails: a table that cannot
// be read gives none, and a process whose arguments cannot be read (it
// ended, or belongs to another user) is left out.
//
// On Linux the table is /proc. The root can be handed in so that a tree laid
// out like it stands in for the real one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/ProcessArgs.hpp"

namespace Kestrel::KernelProcessTable {

// Every live process with a positive id, in id order; zombies, which have
// no arguments left to show, are not in it. An empty list is an answer.
std::optional<std::vector<ProcessArgs>> snapshot();
std::optional<std::vector<ProcessArgs>> snapshot(const std::filesystem::path& procRoot);

// The whole argument vector of one process (not its environment); none for
// a zombie, as in the snapshot.
std::optional<std::vector<std::string>> arguments(std::int32_t pid);
std::optional<std::vector<std::string>> arguments(std::int32_t pid, const std::filesystem::path& procRoot);

// A macOS argument area: a native 32-bit argument count, the executable
// path ended by NUL, NUL padding, then the arguments each ended by NUL and
// the environment, which is not read. None for an area of 4 bytes or less
// or a count above `maxArgumentCount` (read unsigned, so a negative one
// too). A path or padding that runs to the end gives an empty list; two
// NULs in a row are an empty argument that counts; a last argument without
// its NUL is taken whole; a short area gives fewer than the count.
// Ill-formed UTF-8 reads as U+FFFD.
inline constexpr std::uint32_t maxArgumentCount = 4095;
std::optional<std::vector<std::string>> parseArgumentArea(std::string_view area);

// The scan under both readers of an argument area, which only differ in what
// they refuse: up to `count` arguments after the executable path and its
// padding, by the rules above, with no check of its own. `area` holds more
// than the 4 bytes of the count.
std::vector<std::string> scanArgumentArea(std::string_view area, std::uint32_t count);

}  // namespace Kestrel::KernelProcessTable
