/*
 * Checks Base64::encode against the standard vectors, including "=" padding after one or two
 * trailing bytes and bytes with the high bit set, and checks that decodeStrict reverses it.
 */
#include "KestrelProtocol/Support/Base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Kestrel::Base64Tests {
namespace {

TEST(Base64, EncodesTheStandardVectorsAndReadsThemBack) {
  const struct {
    std::string bytes;
    std::string text;
  } cases[] = {
      {"", ""},           {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {std::string("\xff\xfe\x00", 3), "//4A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Base64::encode(c.bytes), c.text);
    EXPECT_EQ(Base64::decodeStrict(c.text), c.bytes);
  }
  std::string all;
  // Because 7 is odd, i * 7 runs through all 256 byte values, so every byte is encoded. 768 bytes
  // is a multiple of 3, so the text needs no padding.
  for (int i = 0; i < 256 * 3; ++i) all.push_back(static_cast<char>(i * 7));
  EXPECT_EQ(Base64::decodeStrict(Base64::encode(all)), all);
}

}  // namespace
}  // namespace Kestrel::Base64Tests
