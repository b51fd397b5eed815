/*
 * Checks the JSON form of AndroidInstallOptions and AndroidRepository, and how
 * AndroidRepository::local turns a folder path into a file URL. The options must survive a round
 * trip through the TestSupport JSON helpers. repository is the only optional key and is left out
 * of the JSON when unset. Every text key is required.
 */
#include "KestrelCore/Installers/Android/AndroidInstallOptions.hpp"

#include <filesystem>

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::AndroidInstallOptionsTests {
namespace {

using namespace TestSupport;

AndroidInstallOptions sampleOptions() {
  return {.version = "1.4.0",
          .group = "dev.marrowfen",
          .artifact = "quibo-android",
          .catalogVersionKey = "quibo",
          .catalogLibraryKey = "quibo-android",
          .repository = AndroidRepository{"https://maven.example/r/"}};
}

TEST(AndroidInstallOptions, JSONWithAndWithoutRepository) {
  AndroidInstallOptions options = sampleOptions();
  expectRoundTrip(options);
  // The keys appear in declaration order, and the repository is nested as an object with its URL.
  EXPECT_EQ(compact(options),
            R"({"version":"1.4.0","group":"dev.marrowfen","artifact":"quibo-android","catalogVersionKey":"quibo",)"
            R"("catalogLibraryKey":"quibo-android","repository":{"url":"https://maven.example/r/"}})");
  options.repository.reset();
  expectRoundTrip(options);
  EXPECT_EQ(compact(options).find("repository"), std::string::npos);
  EXPECT_EQ(decode<AndroidInstallOptions>(compact(options)), options);
}

TEST(AndroidInstallOptions, EveryTextIsRequired) {
  for (const char* key : {"version", "group", "artifact", "catalogVersionKey", "catalogLibraryKey"}) {
    nlohmann::json json = nlohmann::json::parse(compact(sampleOptions()));
    json.erase(key);
    // Removing any one text key makes decoding fail with keyNotFound rather than fall back to a
    // default.
    EXPECT_EQ(decodeError<AndroidInstallOptions>(json.dump()).kind(), DecodingError::Kind::keyNotFound) << key;
  }
  EXPECT_EQ(decodeError<AndroidRepository>("{}").kind(), DecodingError::Kind::keyNotFound);
}

TEST(AndroidRepository, LocalFolderURLs) {
  const std::string here = std::filesystem::current_path().string();
  // The URL always ends in a slash, and bytes outside the allowed set are percent-encoded. The
  // second character of the fourth path is UTF-8 "é", written as two escaped bytes. ".." is kept,
  // not resolved.
  const std::pair<std::string, std::string> cases[] = {
      {"/opt/maven", "file:///opt/maven/"},
      {"/opt/maven/", "file:///opt/maven/"},
      {"/Users/o'neil/my repo/$HOME/", "file:///Users/o%27neil/my%20repo/%24HOME/"},
      {"/a/é#?%~-._!&()*+,;=:@", "file:///a/%C3%A9%23%3F%25~-._!&()*+,;=:@/"},
      {"/a/../b", "file:///a/../b/"},
  };
  for (const auto& [path, url] : cases) EXPECT_EQ(AndroidRepository::local(path).url, url) << path;
  // A relative path is taken from the current folder, links not resolved.
  const std::string local = AndroidRepository::local("build/repo").url;
  EXPECT_TRUE(local.starts_with("file:///")) << local;
  EXPECT_TRUE(local.ends_with("/build/repo/")) << local;
  EXPECT_EQ(AndroidRepository::local("build/repo").url, AndroidRepository::local(here + "/build/repo").url);
  // The library's own repository is served over HTTPS.
  EXPECT_TRUE(AndroidRepository::quibo().url.starts_with("https://"));
}

}  // namespace
}  // namespace Kestrel::AndroidInstallOptionsTests
