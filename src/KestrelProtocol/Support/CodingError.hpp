#pragma once
// The two failures of typed JSON: a document that does not decode, and a value
// that has no JSON form. Both carry the key path where they happened.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel {

class CodingPathError : public std::exception {
 public:
  const std::string& description() const noexcept { return description_; }
  // The key path from the document's root, e.g. "marks[2].bounds.x"; empty
  // at the root.
  std::string path() const;
  const char* what() const noexcept override { return message_.c_str(); }

  // Called while the error unwinds through the enclosing values.
  void prependKey(std::string_view key);
  void prependIndex(std::size_t index);

 protected:
  explicit CodingPathError(std::string description);

 private:
  void refreshMessage();
  std::string description_;
  std::vector<std::string> reversedPath_;
  std::string message_;
};

class DecodingError : public CodingPathError {
 public:
  enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

  DecodingError(Kind kind, std::string description) : CodingPathError(std::move(description)), kind_(kind) {}
  Kind kind() const noexcept { return kind_; }

  static DecodingError keyNotFound(std::string_view key);
  static DecodingError valueNotFound(std::string_view expected);
  static DecodingError typeMismatch(std::string_view expected, std::string_view found);
  static DecodingError dataCorrupted(std::string description);

 private:
  Kind kind_;
};

class EncodingError : public CodingPathError {
 public:
  explicit EncodingError(std::string description) : CodingPathError(std::move(description)) {}
};

}  // namespace Kestrel
