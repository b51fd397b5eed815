#pragma once
// Shared helpers of the pairing and frame tests: byte strings from hex and
// back, the RelayError a call throws, and key pairs from fixed private keys.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Pairing/X25519Pairing.hpp"

namespace Kestrel {

inline void PrintTo(const RelayError& error, std::ostream* out) { *out << error.what(); }

namespace PairingTesting {

inline std::string fromHex(std::string_view hex) {
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
  return out;
}

inline std::string toHex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

// `count` bytes counting up from `first`.
inline std::string ascending(int first, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(static_cast<char>(first + static_cast<int>(i)));
  return out;
}

// The RelayError `call` throws; none when it returns or throws anything else.
template <class Call>
std::optional<RelayError> relayErrorOf(Call&& call) {
  try {
    call();
  } catch (const RelayError& error) {
    return error;
  } catch (...) {
  }
  return std::nullopt;
}

// A key factory for the pairing state machines that restores key pairs from
// ascending private keys, a new one per call (first, first + 32, ...).
inline std::function<std::shared_ptr<const PairingKeyAgreement>()> fixedKeys(int first) {
  auto next = std::make_shared<int>(first);
  return [next] {
    auto keys = std::make_shared<const X25519Pairing>(ascending(*next, 32));
    *next += 32;
    return keys;
  };
}

}  // namespace PairingTesting
}  // namespace Kestrel
