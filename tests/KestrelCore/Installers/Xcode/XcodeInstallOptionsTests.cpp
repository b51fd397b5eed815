/*
 * Tests how XcodeInstallOptions is written to and read from JSON, and the usage-description keys
 * derived from it. The standard options have one exact compact form, leave out absent optional
 * lists, and survive a round trip. An empty targets list is written and differs from an absent
 * one. The package source must hold exactly one known case. Every other non-optional key is
 * required, and errors report a dotted key path. A last test checks which Info.plist usage keys
 * follow includeVoice.
 */
#include "KestrelCore/Installers/Xcode/XcodeInstallOptions.hpp"

#include <gtest/gtest.h>

#include "KestrelCore/Installers/Xcode/XcodeInstaller.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::XcodeInstallOptionsTests {
namespace {

XcodeInstallOptions decode(std::string_view json) { return TestSupport::decode<XcodeInstallOptions>(json); }

// Every required key, with the package source spliced in.
std::string optionsJSON(std::string_view package, std::string_view extra = "") {
  // Holds all eight required keys. Any extra text is spliced before the closing brace, so it must
  // begin with a comma.
  return std::string(R"({"package": )") + std::string(package) +
         R"(, "productName": "KestrelKit", "includeVoice": false, "localNetworkText": "n", "microphoneText": "m",)"
         R"( "speechText": "s", "bonjourServices": ["_k._tcp"], "generatedPlistPath": "Q/D.plist")" +
         std::string(extra) + "}";
}

TEST(XcodeInstallOptions, RoundTripsWithOptionalListsAbsentOrEmpty) {
  XcodeInstallOptions standard = XcodeInstallOptions::standard();
  const std::string written = TestSupport::pretty(standard);
  // Absent optional lists are left out entirely, not written as null.
  EXPECT_EQ(written.find("targets"), std::string::npos) << written;
  EXPECT_EQ(written.find("debugConfigurations"), std::string::npos) << written;
  EXPECT_EQ(TestSupport::compact(standard),
            R"({"package":{"remote":{"url":"https://github.com/quibo-dev/KestrelKit","minimumVersion":"0.1.7"}},)"
            R"("productName":"KestrelKit","includeVoice":true,)"
            R"("localNetworkText":"QUIBO uses the local network in debug builds to send bug reports to your Mac.",)"
            R"("microphoneText":"Lets you describe a bug out loud while debugging (debug builds only).",)"
            R"("speechText":"Turns your spoken bug notes into text while debugging (debug builds only).",)"
            R"("bonjourServices":["_kestrel._tcp"],"generatedPlistPath":"QUIBO/Debug-Info.plist"})");
  TestSupport::expectRoundTrip(standard);

  // An empty list selects nothing and is not the same as absent.
  XcodeInstallOptions none = standard;
  // An empty targets list selects no target, so it must be kept distinct from "all targets" when
  // absent.
  none.targets = std::vector<std::string>{};
  none.package = XcodeInstallOptions::PackageSource::local("../KestrelKit");
  const std::string noneWritten = TestSupport::compact(none);
  EXPECT_NE(noneWritten.find(R"("targets":[])"), std::string::npos) << noneWritten;
  EXPECT_NE(noneWritten.find(R"("package":{"local":{"relativePath":"../KestrelKit"}})"), std::string::npos);
  TestSupport::expectRoundTrip(none);
  EXPECT_NE(none, standard);
  // Decoding keeps the empty list present rather than turning it into nullopt.
  EXPECT_NE(decode(noneWritten).targets, std::nullopt);
}

TEST(XcodeInstallOptions, PackageSourceNeedsExactlyOneCase) {
  // A key beyond the known cases is ignored as long as exactly one of local or remote is present.
  EXPECT_EQ(decode(optionsJSON(R"({"local": {"relativePath": "p"}, "other": 1})")).package,
            XcodeInstallOptions::PackageSource::local("p"));
  EXPECT_EQ(decode(optionsJSON(R"({"remote": {"url": "u", "minimumVersion": "1.0"}})")).package,
            XcodeInstallOptions::PackageSource::remote("u", "1.0"));

  // Two cases, no case, or only an unknown case all fail with the same description. A missing or
  // mistyped inner field reports its dotted path, such as package.remote or
  // package.local.relativePath.
  const struct {
    std::string json;
    DecodingError::Kind kind;
    std::string_view description, path;
  } failures[] = {
      {optionsJSON(R"({"remote": {"url": "u", "minimumVersion": "1"}, "local": {"relativePath": "p"}})"),
       DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.", "package"},
      {optionsJSON("{}"), DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.", "package"},
      {optionsJSON(R"({"git": {}})"), DecodingError::Kind::typeMismatch, "Invalid number of keys found, expected one.",
       "package"},
      {optionsJSON(R"({"remote": {"url": "u"}})"), DecodingError::Kind::keyNotFound, "", "package.remote"},
      {optionsJSON(R"({"local": {"relativePath": 3}})"), DecodingError::Kind::typeMismatch, "",
       "package.local.relativePath"},
      {R"({"package": {"local": {"relativePath": "p"}}})", DecodingError::Kind::keyNotFound, "", ""},
      {optionsJSON(R"({"local": {"relativePath": "p"}})", R"(, "targets": "App")"), DecodingError::Kind::typeMismatch,
       "", "targets"},
  };
  for (const auto& f : failures) {
    const DecodingError error = TestSupport::decodeError<XcodeInstallOptions>(f.json);
    EXPECT_EQ(error.kind(), f.kind) << f.json;
    // An empty description means only kind and path are checked.
    if (!f.description.empty()) {
      EXPECT_EQ(error.description(), f.description) << f.json;
    }
    // An empty path means the error is at the top level, as when every key but package is missing.
    EXPECT_EQ(error.path(), f.path) << f.json;
  }
}

TEST(XcodeInstallOptions, EveryOtherKeyIsRequired) {
  for (std::string_view key : {"package", "productName", "includeVoice", "localNetworkText", "microphoneText", "speechText",
                               "bonjourServices", "generatedPlistPath"}) {
    std::string json = optionsJSON(R"({"local": {"relativePath": "p"}})");
    const std::size_t at = json.find("\"" + std::string(key) + "\"");
    // Replaces the opening quote and key with a quote, "x" and the key minus its first letter. For
    // example, "speechText" becomes "xpeechText", so the length stays the same and only the real
    // key goes missing. find takes the first match, which is the key itself in optionsJSON.
    json.replace(at, 1 + key.size(), "\"x" + std::string(key).substr(1));
    EXPECT_EQ(TestSupport::decodeError<XcodeInstallOptions>(json).kind(), DecodingError::Kind::keyNotFound) << key;
  }
}

// With voice, usageKeys gives local network, microphone and speech in that order. Without voice,
// only the local-network pair remains. allUsageKeys ignores includeVoice and always gives all
// three.
TEST(XcodeInstallOptions, UsageKeysFollowVoice) {
  XcodeInstallOptions options = XcodeInstallOptions::standard();
  using Pairs = std::vector<XcodeInstaller::UsageKey>;
  const Pairs all = {{"NSLocalNetworkUsageDescription", options.localNetworkText},
                     {"NSMicrophoneUsageDescription", options.microphoneText},
                     {"NSSpeechRecognitionUsageDescription", options.speechText}};
  EXPECT_EQ(XcodeInstaller::usageKeys(options), all);
  options.includeVoice = false;
  EXPECT_EQ(XcodeInstaller::usageKeys(options), Pairs(all.begin(), all.begin() + 1));
  EXPECT_EQ(XcodeInstaller::allUsageKeys(options), all);

  const auto& names = XcodeInstaller::usageKeyNames();
  EXPECT_EQ(names.size(), 3U);
  EXPECT_EQ(names.at("NSSpeechRecognitionUsageDescription"), "Speech Recognition");
  EXPECT_FALSE(names.contains("NSCameraUsageDescription"));
  // Both calls return the same map object, not a fresh copy each time.
  EXPECT_EQ(&names, &XcodeInstaller::usageKeyNames());
}

}  // namespace
}  // namespace Kestrel::XcodeInstallOptionsTests
