#pragma once
// The property every typed decoder must keep, for the targets that decode
// records.

#include <string>
#include <string_view>

#include "FuzzTarget.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::Fuzz {

// Whatever decodes as a T writes out, compact and pretty, and reads back as
// the same value, and writing it again gives the same bytes.
template <class T>
inline void roundTrip(std::string_view data) {
  T value;
  try {
    value = KestrelJSON::decoder().decode<T>(data);
  } catch (const DecodingError&) {
    return;
  }
  for (bool pretty : {false, true}) {
    std::string written;
    try {
      written = KestrelJSON::encoder(pretty).encode(value);
    } catch (const EncodingError&) {
      fail("a decoded value cannot be written");
    }
    T back;
    try {
      back = KestrelJSON::decoder().decode<T>(written);
    } catch (const DecodingError&) {
      fail("a written value does not read back");
    }
    if (!(back == value) || back.hashValue() != value.hashValue()) fail("a value changed on its way back");
    if (KestrelJSON::encoder(pretty).encode(back) != written) fail("writing is not stable");
  }
}

}  // namespace Kestrel::Fuzz

