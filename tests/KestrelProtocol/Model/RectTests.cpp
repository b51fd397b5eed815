#include <gtest/gtest.h>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

using namespace kestrel;

TEST(Rect, Smoke) {
  Rect r{1, 2, 3, 4};
  EXPECT_EQ(KestrelJSON::encoder(false).encode(r), R"({"x":1,"y":2,"width":3,"height":4})");
  EXPECT_EQ(KestrelJSON::decoder().decode<Rect>(R"({"x":1,"y":2,"width":3,"height":4.5})"), (Rect{1, 2, 3, 4.5}));
}
