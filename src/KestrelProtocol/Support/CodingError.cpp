/*
 * Builds the messages of typed-JSON coding errors. The path is stored innermost first, because
 * each enclosing value adds its key as the error unwinds outward, and path() reads it backwards.
 * Every prepend rebuilds the cached message, so what() always includes the current path.
 */
#include "KestrelProtocol/Support/CodingError.hpp"

namespace Kestrel {

CodingPathError::CodingPathError(std::string description) : description_(std::move(description)) {
  refreshMessage();
}

std::string CodingPathError::path() const {
  std::string out;
  for (auto it = reversedPath_.rbegin(); it != reversedPath_.rend(); ++it) {
    // A dot separates keys but not an index: prepending "x", "bounds", index 2 and then "marks"
    // gives "marks[2].bounds.x".
    if (!out.empty() && (*it)[0] != '[') out.push_back('.');
    out += *it;
  }
  return out;
}

void CodingPathError::prependKey(std::string_view key) {
  // An empty key is shown as two quotes, which keeps it visible in the path and keeps every entry
  // non-empty for the first-character test in path().
  reversedPath_.emplace_back(key.empty() ? std::string_view("\"\"") : key);
  refreshMessage();
}

void CodingPathError::prependIndex(std::size_t index) {
  // Built by appending: g++ 12 at -O3 takes a literal put in front of a
  // string for a copy that may overlap and warns.
  reversedPath_.push_back(std::string(1, '[').append(std::to_string(index)).append(1, ']'));
  refreshMessage();
}

void CodingPathError::refreshMessage() {
  message_ = description_;
  if (!reversedPath_.empty()) message_ += " (at " + path() + ")";
}

DecodingError DecodingError::keyNotFound(std::string_view key) {
  return {Kind::keyNotFound, "No value associated with key \"" + std::string(key) + "\"."};
}

DecodingError DecodingError::valueNotFound(std::string_view expected) {
  return {Kind::valueNotFound, "Expected " + std::string(expected) + " value but found null instead."};
}

DecodingError DecodingError::typeMismatch(std::string_view expected, std::string_view found) {
  return {Kind::typeMismatch,
          "Expected to decode " + std::string(expected) + " but found " + std::string(found) + " instead."};
}

DecodingError DecodingError::dataCorrupted(std::string description) {
  return {Kind::dataCorrupted, std::move(description)};
}

}  // namespace Kestrel
