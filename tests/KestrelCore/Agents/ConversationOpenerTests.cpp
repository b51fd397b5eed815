/*
 * Tests how ConversationOpener is stored as JSON. Each case is an object with one member named
 * after the case, holding a nested object: "_0" for the url's unnamed value and "title" for a
 * window. The tests check that encoding and decoding give back an equal value, that logName is
 * correct, and that equality and hashing tell cases apart. Decoding must find exactly one known
 * member. Unknown members are ignored, and malformed input raises DecodingError with a specific
 * kind and sometimes a fixed description.
 */
#include "KestrelCore/Agents/ConversationOpener.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/KestrelJSON.hpp"

namespace Kestrel::ConversationOpenerTests {
namespace {

// Throws DecodingError on bad input; the failure loop below catches it.
ConversationOpener decode(std::string_view json) { return KestrelJSON::decoder().decode<ConversationOpener>(json); }

TEST(ConversationOpener, EachCaseWritesOneMemberAndReadsBack) {
  const struct {
    ConversationOpener opener;
    std::string_view json, logName;
  } cases[] = {
      {ConversationOpener::app(), R"({"app":{}})", "app"},
      {ConversationOpener::url("codex://threads/x"), R"({"url":{"_0":"codex://threads/x"}})", "link"},
      {ConversationOpener::terminalTab(), R"({"terminalTab":{}})", "tab"},
      {ConversationOpener::window("README.md — App"), R"({"window":{"title":"README.md — App"}})", "window"},
  };
  for (const auto& c : cases) {
    // The expected texts are compact, with no spaces or line breaks.
    EXPECT_EQ(KestrelJSON::encoder(false).encode(c.opener), c.json);
    EXPECT_EQ(decode(c.json), c.opener) << c.json;
    // Log names need not match case names: url logs as "link" and terminalTab as "tab".
    EXPECT_EQ(c.opener.logName(), c.logName);
  }
  // Equality takes in both the case and its payload, and so does the hash: url("a") and
  // window("a") differ in both.
  EXPECT_NE(ConversationOpener::url("a"), ConversationOpener::url("b"));
  EXPECT_NE(ConversationOpener::url("a"), ConversationOpener::window("a"));
  EXPECT_NE(ConversationOpener::url("a").hashValue(), ConversationOpener::window("a").hashValue());
}

TEST(ConversationOpener, ReadsExactlyOneKnownMember) {
  // An unknown member beside a known one is skipped, and so are members inside the app payload.
  EXPECT_EQ(decode(R"({"window": {"title": "README.md — App"}, "extra": 1})"), ConversationOpener::window("README.md — App"));
  EXPECT_EQ(decode(R"({"app": {"pid": 4, "name": "x"}})"), ConversationOpener::app());

  const struct {
    std::string_view json, description;
    // {"extra": 1} fails with the same message as {}, so only known members count toward the
    // single key required.
    DecodingError::Kind kind;
  } failures[] = {
      {"{}", "Invalid number of keys found, expected one.", DecodingError::Kind::typeMismatch},
      {R"({"extra": 1})", "Invalid number of keys found, expected one.", DecodingError::Kind::typeMismatch},
      {R"({"app": {}, "url": {"_0": "x"}})", "Invalid number of keys found, expected one.",
       DecodingError::Kind::typeMismatch},
      {R"({"url": {}})", "", DecodingError::Kind::keyNotFound},
      {R"({"url": {"_0": 3}})", "", DecodingError::Kind::typeMismatch},
      {R"({"window": {"name": "x"}})", "", DecodingError::Kind::keyNotFound},
      {R"({"app": true})", "", DecodingError::Kind::typeMismatch},
      {"[]", "", DecodingError::Kind::typeMismatch},
  };
  for (const auto& f : failures) {
    try {
      decode(f.json);
      // Reached only if decode returned instead of throwing.
      ADD_FAILURE() << f.json << " decoded";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind(), f.kind) << f.json;
      // An empty description means only the kind is checked.
      if (!f.description.empty()) {
        EXPECT_EQ(error.description(), f.description) << f.json;
      }
    }
  }
}

}  // namespace
}  // namespace Kestrel::ConversationOpenerTests
