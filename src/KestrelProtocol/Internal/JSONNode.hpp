#pragma once
// A parsed JSON value as the typed decoders read it. Only the sources that
// decode records include this (it brings in the parser's large header).

#include <simdjson.h>

namespace kestrel {

struct JSONNode {
  simdjson::dom::element element;
};

}  // namespace kestrel
