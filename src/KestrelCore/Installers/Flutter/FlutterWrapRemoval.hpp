#pragma once
// Taking QuiboFlutter.wrap(...) out of a Dart entry file, as the removal
// does. Private to the Flutter installer's sources.

#include <string>
#include <string_view>

namespace Kestrel {

// The text with every one-argument wrap taken out (its name, the blanks after
// the name, its two parentheses), exactly as searching the text afresh after
// each one would leave it: the search goes on where the name stood, so a wrap
// in the argument comes next, and after a wrap with more than one argument,
// which stays. Taking a wrap out may change how the rest reads (two slashes
// meeting open a comment, quotes meeting open a string); the rest is read
// again only as far as the search needs and only where it reads differently,
// so the whole costs time in proportion to the text's size.
struct FlutterWrapRemoval {
  std::string text;
  bool keptOne = false;  // a wrap with more than one argument stayed

  static FlutterWrapRemoval of(std::string_view text);
};

}  // namespace Kestrel
