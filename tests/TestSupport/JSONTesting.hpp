/*
 * Wraps KestrelJSON's decoder and encoder for record tests. The tests decode text into a type,
 * encode it compactly or pretty-printed, and check round trips, including the hash. They also
 * capture the DecodingError a bad input raises, load fixture files, and collect an encoded
 * object's top-level keys.
 */
#pragma once
// Shared helpers for record tests: decode, encode, round trips and the keys a
// record writes.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <set>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/TestPaths.hpp"

namespace Kestrel::TestSupport {

template <class T>
T decode(std::string_view json) {
  return KestrelJSON::decoder().decode<T>(json);
}

template <class T>
std::string compact(const T& value) {
  return KestrelJSON::encoder(false).encode(value);
}

template <class T>
std::string pretty(const T& value) {
  return KestrelJSON::encoder(true).encode(value);
}

// Decoding the encoding, compact and pretty, gives an equal value with the
// same hash.
template <class T>
void expectRoundTrip(const T& value) {
  // Both encodings are checked, and each failure prints the JSON that caused it.
  for (const std::string& json : {compact(value), pretty(value)}) {
    const T back = decode<T>(json);
    EXPECT_EQ(back, value) << json;
    // Equal values must also hash alike.
    EXPECT_EQ(back.hashValue(), value.hashValue()) << json;
  }
}

template <class T>
DecodingError decodeError(std::string_view json) {
  try {
    (void)decode<T>(json);
  } catch (const DecodingError& error) {
    return error;
  }
  // A decode that succeeds fails the test, and a placeholder error is returned so the caller can
  // still go on.
  ADD_FAILURE() << "decoded without error: " << json;
  return DecodingError::dataCorrupted("no error");
}

// A file of tests/KestrelProtocol/Model/fixtures.
inline std::string readFixture(const std::string& name) {
  // A fixture that cannot be opened fails the test and yields empty text.
  std::ifstream file(testsFile("KestrelProtocol/Model/fixtures/" + name), std::ios::binary);
  EXPECT_TRUE(file.good()) << name;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline std::set<std::string> keysOf(const std::string& json) {
  std::set<std::string> keys;
  const nlohmann::json object = nlohmann::json::parse(json);
  // Only top-level keys are collected; nested objects add nothing.
  for (const auto& item : object.items()) keys.insert(item.key());
  return keys;
}

template <class T>
std::set<std::string> encodedKeys(const T& value) {
  return keysOf(compact(value));
}

}  // namespace Kestrel::TestSupport
