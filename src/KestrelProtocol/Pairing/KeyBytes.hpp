#pragma once
// A 32-byte key as a record field: compared byte for byte (text fields
// compare by canonical equivalence, which would take two different keys
// for one), written as standard base64, and read back only as strict base64
// of exactly 32 bytes.

#include <cstddef>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct KeyBytes {
  static constexpr std::size_t length = 32;

  std::string bytes;

  bool operator==(const KeyBytes&) const = default;
  std::size_t hashValue() const;

  // Encoding throws EncodingError, and decoding DecodingError, for anything
  // but 32 bytes.
  KESTREL_CODED(KeyBytes)
};

}  // namespace Kestrel
