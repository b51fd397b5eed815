#pragma once
// Random dumps pieced together from the fragments that decide where tags and
// attributes begin and end: tag openings followed by letters, digits, marks
// and format characters, stray closers and quotes, cut attributes and
// ill-formed bytes. Small enough for the pattern engine to read them all.

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace Kestrel::MalformedDumps {

inline std::string make(std::mt19937& random) {
  static constexpr std::array<std::string_view, 30> pieces = {
      "<node",        "</node>",   "<node ",     "/>",          ">",           "\"",
      "=",            " ",         "a",          "class=\"",    "bounds=\"[1,2][30,40]\"",
      "text=\"",      "&amp;",     "\xCC\x81",   "\xE2\x80\x8B", "\xC3\xA9",   "_",
      "x-y",          ":",         "\r\n",       "\xFF",        "<nodex",      "<node\xCC\x81",
      "</node",       "<node/>",   "A.b",        "9",           "\"[0,0][5,5]\"", "<node\xE2\x80\x8B",
      "<<node"};
  std::uniform_int_distribution<std::size_t> count(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string dump;
  for (std::size_t n = count(random); n > 0; --n) dump += pieces[pick(random)];
  return dump;
}

}  // namespace Kestrel::MalformedDumps
