/*
 * Tests sanitizeSDKEvent, which cleans events that the analytics client library builds itself. An
 * event name outside the vocabulary is refused outright. On an ordinary event, known "$" keys pass
 * unchanged while other keys are cleaned by kind. On "$exception", every text inside the exception
 * list, steps, debug images, raw values and sources is scrubbed of private strings and paths, long
 * texts are cut, and identifiers that are not plain become "other". The grouping keys are left as
 * they are.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KestrelCore/Analytics/AnalyticsGuard.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"
#include "TestSupport/LongInput.hpp"

namespace Kestrel::AnalyticsSDKGuardTests {
namespace {

using nlohmann::json;
// Shared empty list of private strings for calls that have none.
const std::vector<std::string> noPrivate;

// Runs the guard on an "$exception" event and fails the test if the event is refused. In that case
// it returns a null JSON, so the later lookups see null instead of crashing.
json sanitizeException(const json& properties, const std::vector<std::string>& privateStrings = noPrivate) {
  auto cleaned = AnalyticsGuard::sanitizeSDKEvent("$exception", properties, privateStrings);
  EXPECT_TRUE(cleaned.has_value());
  return cleaned.value_or(json());
}

TEST(AnalyticsSDKGuard, EventsOutsideTheVocabularyAreDroppedAndReservedKeysFiltered) {
  // An unknown event name is refused whatever its properties hold.
  EXPECT_FALSE(AnalyticsGuard::sanitizeSDKEvent("$pageview", json{{"$lib", "x"}}, noPrivate));
  EXPECT_FALSE(AnalyticsGuard::isKnownEvent("$pageview"));
  EXPECT_TRUE(AnalyticsGuard::isKnownEvent("$exception"));
  EXPECT_EQ(sanitizeException(json::object()), json::object());
  // The list of reserved client keys has exactly 31 entries.
  EXPECT_EQ(AnalyticsGuard::sdkKeys().size(), 31u);

  const json list = json::array({json{{"value", "/Users/anna/secret.txt failed"}}});
  // "$ip" and "trigger" are absent from the result. "$exception_list" keeps its path because only
  // the "$exception" event is scrubbed.
  const auto launched = AnalyticsGuard::sanitizeSDKEvent(
      "app_launched",
      json{{"$lib", "posthog-ios"}, {"$ip", "1.2.3.4"}, {"$exception_list", list}, {"launch_kind", "Cold"},
           {"first_launch", 3}, {"trigger", "menu"}, {"app_version", "1.2.3"}},
      noPrivate);
  ASSERT_TRUE(launched);
  // On other events the reserved payload passes unchanged; ordinary keys are
  // cleaned by kind, and one of the wrong kind or not allowed goes.
  EXPECT_EQ(*launched, (json{{"$lib", "posthog-ios"}, {"$exception_list", list}, {"launch_kind", "cold"},
                             {"app_version", "1.2.3"}}));
}

TEST(AnalyticsSDKGuard, ExceptionEntriesAndFramesAreScrubbed) {
  // One character longer than the 120-character identifier accepted below.
  const std::string longType(121, 'A');
  const json entries = json::array({
      json{{"type", "NSURLError.Code"}, {"module", "Foundation"}, {"value", "Anna could not open /Users/anna/x.txt"},
           {"stacktrace",
            json{{"type", "raw"},
                 {"frames", json::array({json{{"package", "/Users/anna/App.app/App"}, {"module", "my module"},
                                              {"function", "main"}, {"lineno", 12}, {"in_app", true},
                                              {"filename", "/Users/anna/src/main.swift"},
                                              {"abs_path", "/Users/anna/src/main.swift"}}})}}}},
      json{{"type", "has space"}, {"module", 7}},
      json{{"type", "a/b"}},
      json{{"type", "Ünicode"}},
      json{{"type", longType}},
      json{{"type", ""}},
      json{{"stacktrace", json{{"frames", "not a list"}}}},
  });
  // Entry 0 is a full entry with one frame. Entries 1 to 5 carry types that are not plain
  // identifiers (a space, a slash, a non-ASCII letter, 121 characters, empty). Entry 6 has frames
  // that are not a list.
  const auto cleaned = sanitizeException(json{{"$exception_list", entries}}, {"Anna"});
  const auto& list = cleaned["$exception_list"];
  // Entries with bad fields are cleaned in place, never removed, so the list keeps its length.
  ASSERT_EQ(list.size(), entries.size());
  EXPECT_EQ(list[0]["type"], "NSURLError.Code");
  EXPECT_EQ(list[0]["module"], "Foundation");
  const auto value = list[0]["value"].get<std::string>();
  EXPECT_EQ(value.find("Anna"), std::string::npos) << value;
  EXPECT_EQ(value.find("/Users"), std::string::npos) << value;
  const auto& frame = list[0]["stacktrace"]["frames"][0];
  // The path fields keep only their last component, the module "my module" becomes "other" because
  // of its space, and function, lineno and in_app pass unchanged.
  EXPECT_EQ(frame, (json{{"package", "App"}, {"module", "other"}, {"function", "main"}, {"lineno", 12},
                         {"in_app", true}, {"filename", "main.swift"}, {"abs_path", "main.swift"}}));
  EXPECT_EQ(list[0]["stacktrace"]["type"], "raw");
  // A non-string module such as 7 is left untouched, while a non-plain type becomes "other".
  EXPECT_EQ(list[1], (json{{"type", "other"}, {"module", 7}}));
  for (int i = 2; i <= 5; ++i) EXPECT_EQ(list[i]["type"], "other") << i;
  // An entry whose frames are not a list passes through unchanged.
  EXPECT_EQ(list[6], entries[6]);
  // 120 characters is still a plain identifier, and the punctuation shown (angle brackets, "$",
  // ":", "-", "+", ".", "_") is allowed.
  EXPECT_TRUE(AnalyticsGuard::isPlainIdentifier(std::string(120, 'a') ));
  EXPECT_TRUE(AnalyticsGuard::isPlainIdentifier("<lambda>$1:-+.x_"));
}

// The client library may put more than a string where the message and the
// binary's path go; every text inside is scrubbed, keys too. The code names
// and the grouping key stay as they are.
TEST(AnalyticsSDKGuard, TextsInsideValuesAndPackagesOfAnyShapeAreScrubbed) {
  // Strings are scrubbed at any depth, object keys included, so the path key becomes "<path>".
  // Numbers, null and booleans keep their places.
  const json entries = json::array({
      json{{"value", json{{"message", "Anna lost /Users/anna/notes.txt"},
                          {"paths", json::array({"/home/anna/a.txt", 3, nullptr, json::array({"C:\\Users\\anna\\x.db"})})},
                          {"/Users/anna/key.pem", true}}},
           {"stacktrace",
            json{{"frames", json::array({json{{"package", json::array({"/Users/anna/Kit.framework/Kit",
                                                                       json{{"p", "/home/anna/lib.so"}}})},
                                              {"filename", json{{"at", "/Users/anna/src/a.swift"}}},
                                              {"lineno", 4}}})}}}},
      json{{"value", json::array({"token=abc123 for Anna", 2.5, false})}},
  });
  // The fingerprint, types and functions come back verbatim even though two of them contain the
  // private string.
  const json fingerprint = "3f9a0c1d2e4b5a6978aabbccddeeff00";
  const json types = json::array({"AnnaError"});
  const json functions = json::array({"Anna.open(_:)"});
  const auto cleaned = sanitizeException(json{{"$exception_list", entries}, {"$exception_fingerprint", fingerprint},
                                              {"$exception_types", types}, {"$exception_functions", functions}},
                                         {"Anna"});
  const auto& list = cleaned["$exception_list"];
  // Lower-casing first means no case variant of the private string may survive anywhere, including
  // in home-folder names, which path cutting removes.
  EXPECT_EQ(UnicodeText::lowercased(list.dump()).find("anna"), std::string::npos) << list.dump();
  EXPECT_EQ(list[0]["value"]["paths"][1], 3);
  EXPECT_EQ(list[0]["value"]["paths"][2], nullptr);
  EXPECT_EQ(list[0]["value"]["<path>"], true);
  EXPECT_EQ(list[0]["stacktrace"]["frames"][0]["package"], (json::array({"Kit", json{{"p", "lib.so"}}})));
  EXPECT_EQ(list[0]["stacktrace"]["frames"][0]["filename"], (json{{"at", "a.swift"}}));
  // The value after "token=" is replaced with "<redacted>", and the private string with "<name>".
  EXPECT_EQ(list[1]["value"], (json::array({"token=<redacted> for <name>", 2.5, false})));
  EXPECT_EQ(cleaned["$exception_fingerprint"], fingerprint);
  EXPECT_EQ(cleaned["$exception_types"], types);
  EXPECT_EQ(cleaned["$exception_functions"], functions);
}

// A Windows path names its user in its folders as a Mac path does: it keeps
// only its last component, cut at a backslash as well as a slash, wherever
// the payload carries a path.
TEST(AnalyticsSDKGuard, WindowsPathsKeepOnlyTheirLastComponent) {
  // Backslash and slash both split a path. A share path and a relative path work the same way, a
  // trailing separator is ignored ("bin"), and a bare name is unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {R"(C:\Users\First Last\source\repos\App\Program.cs)", "Program.cs"},
      {"C:/Users/First Last/App/Program.cs", "Program.cs"},
      {R"(\\fileserver\home\First Last\App.dll)", "App.dll"},
      {R"(src\App\Views\Main.xaml.cs)", "Main.xaml.cs"},
      {R"(D:\Users\First Last\bin\)", "bin"},
      {"/Users/anna/App.app/App", "App"},
      {"Program.cs", "Program.cs"},
  };
  for (const auto& [path, last] : cases) {
    // The same path goes into three frame fields, a debug image and the sources list, and each
    // must be cut the same way.
    const json frame{{"package", path}, {"filename", path}, {"abs_path", path}, {"function", "Main"}, {"lineno", 7}};
    const auto cleaned = sanitizeException(json{
        {"$exception_list", json::array({json{{"type", "IOException"}, {"stacktrace", json{{"frames", json::array({frame})}}}}})},
        {"$debug_images", json::array({json{{"code_file", path}, {"arch", "x64"}}})},
        {"$exception_sources", json::array({path})}});
    EXPECT_EQ(cleaned["$exception_list"][0]["stacktrace"]["frames"][0],
              (json{{"package", last}, {"filename", last}, {"abs_path", last}, {"function", "Main"}, {"lineno", 7}}))
        << path;
    EXPECT_EQ(cleaned["$debug_images"], (json::array({json{{"code_file", last}, {"arch", "x64"}}}))) << path;
    EXPECT_EQ(cleaned["$exception_sources"], (json::array({last}))) << path;
  }
}

TEST(AnalyticsSDKGuard, LongTextsAreScrubbedInLinearTime) {
  // A long input built by repeating "a="; scrubbing it must finish within
  // TestSupport::longInputBound.
  const std::string worst = TestSupport::longRun("a=");
  const json entries = json::array({json{{"value", worst}}, json{{"value", json::array({worst, worst})}}});
  json cleaned;
  EXPECT_LT(TestSupport::timeTaken([&] { cleaned = sanitizeException(json{{"$exception_list", entries}}); }),
            TestSupport::longInputBound);
  // A string inside an array value is still cut, to at most 302 bytes.
  EXPECT_LE(cleaned["$exception_list"][1]["value"][0].get<std::string>().size(), 300u + 2);
}

TEST(AnalyticsSDKGuard, StepsImagesAndTheListKeysOfOtherShapes) {
  // A step's "$message" is scrubbed and cut, "$timestamp", numbers and booleans pass unchanged,
  // other strings are cut harder, and arrays, objects and null are removed from the step.
  const json steps = json::array({json{{"$message", "Opened /Users/anna/Documents/report.pdf " + std::string(200, 'x')},
                                       {"$timestamp", "2026-01-01T00:00:00Z"},
                                       {"count", 3},
                                       {"ratio", 0.5},
                                       {"ok", true},
                                       {"note", std::string(100, 'y')},
                                       {"tags", json::array({"a"})},
                                       {"extra", json{{"k", 1}}},
                                       {"nothing", nullptr}}});
  const json images = json::array({json{{"code_file", "/private/var/containers/Bundle/App.app/App"}, {"arch", "arm64"}},
                                   json::object(), json{{"code_file", 4}}});
  const auto cleaned = sanitizeException(
      json{{"$exception_steps", steps}, {"$debug_images", images}, {"$exception_level", "error"}});
  const auto& step = cleaned["$exception_steps"][0];
  EXPECT_EQ(step["$timestamp"], "2026-01-01T00:00:00Z");
  EXPECT_EQ(step["count"], 3);
  EXPECT_EQ(step["ratio"], 0.5);
  EXPECT_EQ(step["ok"], true);
  EXPECT_FALSE(step.contains("tags"));
  EXPECT_FALSE(step.contains("extra"));
  EXPECT_FALSE(step.contains("nothing"));
  EXPECT_EQ(step["$message"].get<std::string>().find("/Users"), std::string::npos);
  // The message limit is 122 bytes and the plain-string limit below is 62, against 300 for
  // exception values.
  EXPECT_LE(step["$message"].get<std::string>().size(), 120u + 2);
  EXPECT_LE(step["note"].get<std::string>().size(), 60u + 2);
  // A debug image's string code_file is cut to its last component, while an empty image and a
  // non-string code_file pass as they are.
  EXPECT_EQ(cleaned["$debug_images"],
            (json::array({json{{"code_file", "App"}, {"arch", "arm64"}}, json::object(), json{{"code_file", 4}}})));
  EXPECT_EQ(cleaned["$exception_level"], "error");

  // For each list key, a value that is not an array, or an array whose elements are not objects,
  // comes back as an empty array.
  for (const char* key : {"$exception_list", "$exception_steps", "$debug_images"}) {
    for (const json& shape : {json{{"$message", "one step"}}, json("text"), json::array({1, 2}), json(nullptr)}) {
      EXPECT_EQ(sanitizeException(json{{key, shape}})[key], json::array()) << key << " " << shape;
    }
  }
}

TEST(AnalyticsSDKGuard, RawExceptionTextsAndSourcePathsAreScrubbedToo) {
  const auto cleaned = sanitizeException(
      json{{"$exception_values", json::array({"Anna lost /Users/anna/notes.txt", 5, json::array({"nested"})})},
           {"$exception_sources", json::array({"/Users/anna/src/App/Main.swift", "Main.swift"})},
           {"$exception_types", json::array({"NSError"})}},
      {"Anna"});
  const auto& values = cleaned["$exception_values"];
  // The nested array is dropped from the values, the number 5 is kept, and the string is scrubbed.
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].get<std::string>().find("Anna"), std::string::npos);
  EXPECT_EQ(values[0].get<std::string>().find("/Users"), std::string::npos);
  EXPECT_EQ(values[1], 5);
  EXPECT_EQ(cleaned["$exception_sources"], (json::array({"Main.swift", "Main.swift"})));
  EXPECT_EQ(cleaned["$exception_types"], (json::array({"NSError"})));
  // A lone string in "$exception_sources" is cut too, not just the strings in an array.
  EXPECT_EQ(sanitizeException(json{{"$exception_sources", "/home/anna/a.kt"}})["$exception_sources"], "a.kt");
}

}  // namespace
}  // namespace Kestrel::AnalyticsSDKGuardTests
