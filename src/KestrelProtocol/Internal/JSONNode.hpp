#pragma once
// What a record's decodeJSON is handed: the value it reads itself from.

#include "KestrelProtocol/Internal/JSONValue.hpp"

namespace Kestrel {

struct JSONNode {
  JSONValue element;
};

}  // namespace Kestrel
