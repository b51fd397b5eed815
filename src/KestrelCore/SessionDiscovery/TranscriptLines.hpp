#pragma once
// How the transcript readers walk JSON-lines text: each line is parsed by
// one reused parser and handed over while it is being read, so a transcript
// of any size never exists as values. Only this folder's sources include it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "KestrelProtocol/Internal/JSONValue.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"

namespace Kestrel::TranscriptLines {

// The pieces of the text between line feeds, empty ones dropped. A carriage
// return directly before a line feed makes one character with it, which is
// not a line feed, so such a pair does not split. A visit that returns
// false ends the walk.
template <class Visit>
void forEachPiece(std::string_view text, Visit&& visit) {
  std::size_t start = 0;
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', feed + 1)) {
    if (feed > 0 && text[feed - 1] == '\r') continue;
    if (feed > start && !visit(text.substr(start, feed - start))) return;
    start = feed + 1;
  }
  if (start < text.size()) visit(text.substr(start));
}

// The first piece, or none when every piece is empty.
inline std::optional<std::string_view> firstPiece(std::string_view text) {
  std::optional<std::string_view> first;
  forEachPiece(text, [&](std::string_view piece) {
    first = piece;
    return false;
  });
  return first;
}

// Every piece whose JSON top level is an object, with its raw text. A piece
// that is not JSON, not UTF-8, nests too deep or holds an array or a scalar
// is skipped. A visit may return false to end the walk.
template <class Visit>
void forEachObject(std::string_view text, Visit&& visit) {
  forEachPiece(text, [&](std::string_view piece) {
    // Only an object can start with "{": anything else is passed over
    // without waking the parser.
    std::size_t first = 0;
    while (first < piece.size() &&
           (piece[first] == ' ' || piece[first] == '\t' || piece[first] == '\r' || piece[first] == '\n')) {
      ++first;
    }
    if (first == piece.size() || piece[first] != '{') return true;
    struct Context {
      Visit* visit;
      std::string_view piece;
      bool goOn = true;
    } context{&visit, piece};
    try {
      JSONValue::read(
          piece,
          [](const JSONValue& root, void* raw) {
            auto& c = *static_cast<Context*>(raw);
            if (root.kind() != JSONValue::Kind::object) return;
            if constexpr (std::is_same_v<decltype((*c.visit)(c.piece, root)), bool>) {
              c.goOn = (*c.visit)(c.piece, root);
            } else {
              (*c.visit)(c.piece, root);
            }
          },
          &context);
    } catch (const DecodingError&) {
      // Not an object line: skipped without a word.
    }
    return context.goOn;
  });
}

// The first member of each of `keys`, in one walk over the object.
template <std::size_t N>
std::array<std::optional<JSONValue>, N> members(const JSONValue& object, const std::array<std::string_view, N>& keys) {
  std::array<std::optional<JSONValue>, N> found;
  object.forEachMember([&](std::string_view name, const JSONValue& value) {
    for (std::size_t i = 0; i < N; ++i) {
      if (!found[i] && name == keys[i]) {
        found[i] = value;
        break;
      }
    }
  });
  return found;
}

// The first member named `key`, if any.
inline std::optional<JSONValue> member(const JSONValue& object, std::string_view key) {
  std::optional<JSONValue> found;
  object.forEachMember([&](std::string_view name, const JSONValue& value) {
    if (!found && name == key) found = value;
  });
  return found;
}

// The member as a string, an object or an array; none for another kind.
inline std::optional<std::string_view> string(const std::optional<JSONValue>& value) {
  if (!value || value->kind() != JSONValue::Kind::string) return std::nullopt;
  return value->text();
}
inline std::optional<JSONValue> ofKind(const std::optional<JSONValue>& value, JSONValue::Kind kind) {
  if (!value || value->kind() != kind) return std::nullopt;
  return value;
}

// True for an array every element of which is an object (the empty array
// too).
inline bool isArrayOfObjects(const JSONValue& value) {
  bool all = true;
  const bool isArray = value.forEachItem([&](std::size_t, const JSONValue& item) {
    if (item.kind() != JSONValue::Kind::object) all = false;
  });
  return isArray && all;
}

// A transcript's recent files hold at most this many names.
inline constexpr std::size_t maxRecentFiles = 20;

// Appends a name not yet listed, while the list has room: names past the
// first twenty distinct ones are never kept, so the list stops there.
inline void addRecentFile(std::vector<std::string>& list, std::string name) {
  if (list.size() < maxRecentFiles && std::find(list.begin(), list.end(), name) == list.end()) {
    list.push_back(std::move(name));
  }
}

// The value as compact JSON with keys sorted, as the project's writer
// writes it; none when it has no JSON form.
std::optional<std::string> compactText(const JSONValue& value);

}  // namespace Kestrel::TranscriptLines
