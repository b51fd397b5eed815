#pragma once
// frames/index.json: one entry per frame of a saved ticket, in frame order,
// naming the frame's image file inside the "frames" folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::FrameIndex {

struct Entry {
  std::int64_t index = 0;
  std::int64_t t = 0;
  std::string file;

  bool operator==(const Entry&) const = default;
};

// Pretty-printed, keys sorted, slashes escaped.
std::string encode(const std::vector<Entry>& entries);

// The entries of an index. Anything but a JSON array of objects is no index
// at all (empty); an object that cannot be read (a member missing or of
// another type, a number out of range, a file that is not a plain name) is
// skipped alone and the others stay. Never throws.
std::vector<Entry> decode(std::string_view text);

}  // namespace Kestrel::FrameIndex
