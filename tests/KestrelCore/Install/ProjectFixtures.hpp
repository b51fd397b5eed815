/*
 * Hands the install tests the exact bytes of the hand-written fixture projects: read joins a
 * relative path onto the fixtures folder and opens it in binary mode, so line endings and
 * byte-order marks arrive unchanged. The constants name two project files and three Info.plist
 * files.
 */
#pragma once
// The hand-written app projects under tests/fixtures/projects, read as bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "TestSupport/TestPaths.hpp"

namespace Kestrel::ProjectFixtures {

inline std::string folder() { return TestSupport::testsFile("fixtures/projects"); }

// A file of a fixture project, e.g. "UIKitApp/UIKitApp/Info.plist".
inline std::string read(const std::string& relativePath) {
  std::ifstream file(folder() + "/" + relativePath, std::ios::binary);
  // A missing file is recorded as a test failure, but read still returns, and the text it returns
  // is then empty.
  EXPECT_TRUE(file.good()) << relativePath;
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline const char* const swiftUIProject = "SwiftUIApp/SwiftUIApp.xcodeproj/project.pbxproj";
inline const char* const uiKitProject = "UIKitApp/UIKitApp.xcodeproj/project.pbxproj";
inline const char* const tabsPlist = "SwiftUIApp/SwiftUIApp/Info.plist";
inline const char* const spacesPlist = "UIKitApp/UIKitApp/Info.plist";
inline const char* const crlfPlist = "UIKitApp/UIKitAppTests/Info.plist";

}  // namespace Kestrel::ProjectFixtures
