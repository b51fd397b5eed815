#pragma once
// What the ticket caches know about a ticket.json without reading it, and
// which entries of the tickets folder they look at.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {
namespace TicketIndexer {

// A file's modification time and size. Two stamps are equal when the sizes
// match and the times differ by less than 0.0005 s, the precision the list
// cache keeps.
struct Stamp {
  double modified = 0;  // seconds since 2001-01-01 00:00:00 UTC
  std::int64_t size = 0;

  bool operator==(const Stamp& other) const;

  KESTREL_CODED(Stamp)
};

// Absent when the file's attributes cannot be read.
std::optional<Stamp> stamp(const std::string& path);
// The stamp of attributes already read.
Stamp stamp(const timespec& modified, std::int64_t size);

// Whether an entry of the tickets folder can be a ticket: a plain name, not
// the `latest` link and not hidden. A folder copied beside its ticket ("…
// copy") is one.
bool isTicketName(std::string_view name);
// The names of the tickets folder's entries that can be tickets, newest id
// first. Absent when the folder cannot be listed.
std::optional<std::vector<std::string>> ticketNames(const std::filesystem::path& root);

}  // namespace TicketIndexer
}  // namespace Kestrel
