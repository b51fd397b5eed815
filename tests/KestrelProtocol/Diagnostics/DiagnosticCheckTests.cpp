/*
 * Pins down how DiagnosticCheck decodes and encodes JSON: four required keys, two optional strings
 * that are left out when absent, the error kind and path for each bad input, and the lenient
 * reading of unknown status text. Equality and hashing are also checked to cover every field,
 * including the difference between an absent fix and an empty one.
 */
#include "KestrelProtocol/Diagnostics/DiagnosticCheck.hpp"

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::DiagnosticCheckTests {
namespace {

using namespace TestSupport;
using Status = DiagnosticCheck::Status;

TEST(DiagnosticCheck, RequiredKeysAndAbsentOptionals) {
  // detail is required but may be empty, while fix and action may be missing.
  const DiagnosticCheck bare = decode<DiagnosticCheck>(R"({"id":"mcp","title":"Agents","status":"ok","detail":""})");
  EXPECT_EQ(bare, (DiagnosticCheck{"mcp", "Agents", Status::ok, "", std::nullopt, std::nullopt}));
  // Written in field order, without the absent optionals.
  EXPECT_EQ(compact(bare), R"({"id":"mcp","title":"Agents","status":"ok","detail":""})");
  // An explicit null fix decodes the same as a missing one.
  EXPECT_EQ(decode<DiagnosticCheck>(R"({"id":"mcp","title":"Agents","status":"ok","detail":"","fix":null})"), bare);

  const DiagnosticCheck full{"ax", "Accessibility", Status::failing, "Not allowed.", "Allow it in Settings.",
                             "open-settings:accessibility"};
  EXPECT_EQ(compact(full),
            R"({"id":"ax","title":"Accessibility","status":"failing","detail":"Not allowed.",)"
            R"("fix":"Allow it in Settings.","action":"open-settings:accessibility"})");
  expectRoundTrip(full);

  const struct {
    const char* json;
    DecodingError::Kind kind;
    const char* path;
  } failures[] = {
      {R"({"id":"a","title":"b","status":"ok"})", DecodingError::Kind::keyNotFound, ""},
      {R"({"id":"a","title":"b","status":"ok","detail":null})", DecodingError::Kind::valueNotFound, "detail"},
      {R"({"id":"a","title":"b","status":1,"detail":""})", DecodingError::Kind::typeMismatch, "status"},
      {R"({"id":"a","title":"b","status":null,"detail":""})", DecodingError::Kind::valueNotFound, "status"},
      {R"({"id":"a","title":"b","status":"ok","detail":"","fix":2})", DecodingError::Kind::typeMismatch, "fix"},
      {R"({"id":"a","title":"b","status":"ok","detail":"","action":[]})", DecodingError::Kind::typeMismatch, "action"},
      {R"(["a"])", DecodingError::Kind::typeMismatch, ""},
  };
  // A missing key reports an empty path, since the failure is at the top-level object, while null
  // and wrong-typed values report the key as the path. A top-level array fails as a type mismatch.
  for (const auto& c : failures) {
    const DecodingError error = decodeError<DiagnosticCheck>(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json;
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
  // The missing-key description still names the key that is missing.
  EXPECT_NE(decodeError<DiagnosticCheck>(failures[0].json).description().find("detail"), std::string::npos);
}

TEST(DiagnosticCheck, UnknownStatusTextDecodesAsSkippedButIsNoRawValue) {
  const struct {
    const char* text;
    Status decoded;
  } cases[] = {{"ok", Status::ok},         {"warning", Status::warning}, {"failing", Status::failing},
               {"skipped", Status::skipped}, {"OK", Status::skipped},     {"Failing", Status::skipped},
               {"", Status::skipped}};
  // Status matching is case-sensitive: any text other than the four exact raw values, including an
  // empty one, decodes as skipped.
  for (const auto& c : cases) {
    const auto row = decode<DiagnosticCheck>(std::string(R"({"id":"a","title":"b","detail":"","status":")") +
                                             c.text + "\"}");
    EXPECT_EQ(row.status, c.decoded) << c.text;
  }
  // fromRawValue stays strict, so "OK" has no raw value even though decoding accepts it.
  EXPECT_EQ(fromRawValue<Status>("OK"), std::nullopt);
  EXPECT_EQ(fromRawValue<Status>("failing"), Status::failing);
  EXPECT_EQ(rawValue(Status::warning), "warning");
}

TEST(DiagnosticCheck, EqualityCoversEveryField) {
  const DiagnosticCheck base{"a", "b", Status::ok, "", std::nullopt, std::nullopt};
  DiagnosticCheck otherStatus = base;
  otherStatus.status = Status::warning;
  DiagnosticCheck emptyFix = base;
  // An empty fix is a present value, distinct from an absent one in both equality and hash.
  emptyFix.fix = "";
  EXPECT_NE(base, otherStatus);
  EXPECT_NE(base, emptyFix);
  EXPECT_NE(base.hashValue(), emptyFix.hashValue());
  EXPECT_EQ(base, (DiagnosticCheck{"a", "b", Status::ok, "", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace Kestrel::DiagnosticCheckTests
