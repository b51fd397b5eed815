/*
 * Checks PathText::lastComponent against a table of paths. Trailing slashes are dropped, a path of
 * only slashes keeps "/", and an empty path stays empty.
 */
#include "KestrelProtocol/Support/PathText.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace Kestrel::PathTextTests {
namespace {

TEST(PathText, LastComponentIgnoresTrailingSlashes) {
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/Users/dev/App/", "App"}, {"/Users/dev/App", "App"}, {"App.swift", "App.swift"}, {"a//", "a"},
      {"/", "/"},                 {"///", "/"},              {"", ""},                   {"/a", "a"},
  };
  // Streaming the path names the failing case in the test output.
  for (const auto& [path, last] : cases) EXPECT_EQ(PathText::lastComponent(path), last) << path;
}

}  // namespace
}  // namespace Kestrel::PathTextTests
