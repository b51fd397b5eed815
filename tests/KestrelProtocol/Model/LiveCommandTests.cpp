/*
 * Tests the JSON form of live commands and their results. A command needs an id and one of seven
 * exact action texts, and its optional arguments are written only when present. A result fills in
 * defaults for `ok` and the two log lists and always writes them. A bad nested record fails the
 * whole result with a kind and a path. The last test builds a full result to check that equality
 * and the round trip reach every nested field.
 */
#include "KestrelProtocol/Model/LiveCommand.hpp"

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::LiveCommandTests {
namespace {

using namespace TestSupport;

using Kind = DecodingError::Kind;

TEST(LiveCommand, SmallestCommandWritesOnlyItsTwoKeys) {
  // Absent and null optionals decode the same, and the unknown `extra` key is ignored, so both
  // texts give the same command.
  const LiveCommand command = decode<LiveCommand>(R"({"id":"c1","action":"longPress"})");
  EXPECT_EQ(command, (LiveCommand{"c1", LiveCommand::Action::longPress, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, std::nullopt}));
  EXPECT_EQ(compact(command), R"({"id":"c1","action":"longPress"})");
  EXPECT_EQ(decode<LiveCommand>(R"({"id":"c1","action":"longPress","nodeID":null,"point":null,"text":null,)"
                                R"("direction":null,"ms":null,"extra":[1]})"),
            command);
}

TEST(LiveCommand, ActionsAreExactlyTheSevenRawTexts) {
  const char* names[] = {"snapshot", "tap", "longPress", "type", "scroll", "back", "wait"};
  for (LiveCommand::Action action : allCases<LiveCommand::Action>()) {
    // Indexing `names` by the enum's integer value assumes the actions are numbered 0 to 6 in this
    // order.
    EXPECT_EQ(rawValue(action), names[static_cast<std::size_t>(action)]);
    LiveCommand command;
    command.id = "c";
    command.action = action;
    EXPECT_EQ(decode<LiveCommand>(compact(command)).action, action);
  }
  // Raw-value lookup is case-exact, so `Tap` matches no action.
  EXPECT_EQ(fromRawValue<LiveCommand::Action>("Tap"), std::nullopt);

  const struct {
    const char* action;
    Kind kind;
  } cases[] = {
      {R"("Tap")", Kind::dataCorrupted},        {R"("long_press")", Kind::dataCorrupted},
      {R"("LONGPRESS")", Kind::dataCorrupted},  {R"("")", Kind::dataCorrupted},
      {R"(" tap")", Kind::dataCorrupted},       {R"("swipe")", Kind::dataCorrupted},
      {"1", Kind::typeMismatch},                {R"(["tap"])", Kind::typeMismatch},
      {"null", Kind::valueNotFound},
  };
  // Any string other than an exact action text is `dataCorrupted`, a non-string is `typeMismatch`
  // and null is `valueNotFound`; each reports the path `action`.
  for (const auto& c : cases) {
    const DecodingError error = decodeError<LiveCommand>(std::string(R"({"id":"c1","action":)") + c.action + "}");
    EXPECT_EQ(error.kind(), c.kind) << c.action << ": " << error.what();
    EXPECT_EQ(error.path(), "action") << c.action;
  }
  EXPECT_EQ(decodeError<LiveCommand>(R"({"id":"c1"})").kind(), Kind::keyNotFound);
  EXPECT_EQ(decodeError<LiveCommand>(R"({"action":"tap"})").kind(), Kind::keyNotFound);
  // A null required key is `valueNotFound`, unlike a missing one.
  EXPECT_EQ(decodeError<LiveCommand>(R"({"id":null,"action":"tap"})").kind(), Kind::valueNotFound);
}

TEST(LiveCommand, OptionalFieldsKeepTheirKeysAndKinds) {
  const LiveCommand tap{"c2", LiveCommand::Action::tap, "n12", Point{12.5, -3}, std::nullopt, std::nullopt,
                        std::nullopt};
  // Present optionals are written in this key order; a whole number such as -3 is written without
  // a fraction.
  EXPECT_EQ(compact(tap), R"({"id":"c2","action":"tap","nodeID":"n12","point":{"x":12.5,"y":-3}})");
  const LiveCommand full{"c3", LiveCommand::Action::scroll, "n4", Point{0, 0}, "hello", "down", 1500};
  EXPECT_EQ(encodedKeys(full),
            (std::set<std::string>{"id", "action", "nodeID", "point", "text", "direction", "ms"}));
  expectRoundTrip(full);

  // The node id's key ends in two capitals; other spellings are unknown keys.
  EXPECT_EQ(decode<LiveCommand>(R"({"id":"c","action":"tap","nodeID":"n3"})").nodeID, "n3");
  // A wrongly capitalised key is ignored as unknown instead of failing, so the node id stays
  // empty.
  EXPECT_EQ(decode<LiveCommand>(R"({"id":"c","action":"tap","nodeId":"n3"})").nodeID, std::nullopt);
  EXPECT_EQ(decode<LiveCommand>(R"({"id":"c","action":"tap","nodeid":"n3"})").nodeID, std::nullopt);

  const struct {
    const char* member;
    const char* path;
  } bad[] = {
      {R"("ms":1.5)", "ms"},          {R"("ms":"100")", "ms"},
      {R"("point":{"x":1})", "point"}, {R"("point":[1,2])", "point"},
      {R"("nodeID":12)", "nodeID"},   {R"("direction":false)", "direction"},
  };
  // `ms` takes integers only (1.5 and "100" both fail); `point` must be an object with both
  // coordinates.
  for (const auto& c : bad) {
    EXPECT_EQ(decodeError<LiveCommand>(std::string(R"({"id":"c","action":"tap",)") + c.member + "}").path(), c.path)
        << c.member;
  }
}

TEST(LiveResult, SmallestResultTakesTheDefaults) {
  // Null for `ok` or the lists is read as missing, so both texts take the defaults: `ok` false and
  // empty console and network lists.
  for (const char* json : {R"({"id":"r1"})", R"({"id":"r1","ok":null,"newConsole":null,"newNetwork":null})"}) {
    const LiveResult result = decode<LiveResult>(json);
    EXPECT_EQ(result, (LiveResult{"r1", false, std::nullopt, std::nullopt, std::nullopt, {}, {}})) << json;
    // The defaulted keys are written even at their default values; the empty optionals are not.
    EXPECT_EQ(compact(result), R"({"id":"r1","ok":false,"newConsole":[],"newNetwork":[]})");
  }
  EXPECT_EQ(decodeError<LiveResult>(R"({"ok":true})").kind(), Kind::keyNotFound);
  EXPECT_EQ(decodeError<LiveResult>(R"({"id":null,"ok":true})").kind(), Kind::valueNotFound);
}

TEST(LiveResult, NestedRecordsFailTheWholeResult) {
  const struct {
    const char* member;
    Kind kind;
    const char* path;
  } cases[] = {
      {R"("ok":"true")", Kind::typeMismatch, "ok"},
      {R"("message":7)", Kind::typeMismatch, "message"},
      {R"("snapshot":{"t":1})", Kind::keyNotFound, "snapshot"},
      {R"("snapshot":{"root":{"id":"n0","type":"window"}})", Kind::keyNotFound, "snapshot.root"},
      {R"("screenshot":{"mime":"image/png"})", Kind::keyNotFound, "screenshot"},
      {R"("newConsole":[{"t":1,"level":"info","message":"a"},{"t":2,"level":"info"}])", Kind::keyNotFound,
       "newConsole[1]"},
      {R"("newConsole":{})", Kind::typeMismatch, "newConsole"},
      {R"("newNetwork":[{"id":"q","t":1,"method":"GET","url":"u","status":"200"}])", Kind::typeMismatch,
       "newNetwork[0].status"},
  };
  // A missing key reports the object that lacks it (`snapshot.root`, `newConsole[1]`), while a
  // wrong kind reports down to the key (`newNetwork[0].status`).
  for (const auto& c : cases) {
    const DecodingError error = decodeError<LiveResult>(std::string(R"({"id":"r1",)") + c.member + "}");
    EXPECT_EQ(error.kind(), c.kind) << c.member << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.member;
  }
}

TEST(LiveResult, EqualityAndRoundTripCoverEveryField) {
  UINode button;
  button.id = "n1";
  button.type = "button";
  button.label = "Pay";
  UINode root;
  root.id = "n0";
  root.type = "window";
  // Gives the root a non-default frame and a child, so the round trip also covers nested nodes.
  root.frame = Rect{0, 0, 390, 844};
  root.children = {button};
  NetworkRequest request;
  request.id = "q1";
  request.t = 12;
  request.method = "GET";
  request.url = "https://example.com/a/b";
  request.requestHeaders = {{"Accept", "*/*"}};
  const LiveResult result{"r2",
                          true,
                          "Tapped n1",
                          UISnapshot{1200, "uikit", Size{390, 844}, root},
                          ImageData{"image/jpeg", 390, 844, "/9j/4AA="},
                          {LogLine{10, LogLine::Level::error, "net", "timeout"}, LogLine{11, LogLine::Level::info,
                                                                                       std::nullopt, "retry"}},
                          {request}};
  expectRoundTrip(result);
  EXPECT_EQ(encodedKeys(result), (std::set<std::string>{"id", "ok", "message", "snapshot", "screenshot",
                                                         "newConsole", "newNetwork"}));

  // Each change below sits at a different depth: a nested log message, a child node's label
  // (differing only in letter case), a screenshot size, the order of console lines, and a present
  // versus absent snapshot.
  LiveResult changed = result;
  changed.newConsole[1].message = "retry!";
  EXPECT_NE(changed, result);
  changed = result;
  changed.snapshot->root.children[0].label = "pay";
  EXPECT_NE(changed, result);
  changed = result;
  changed.screenshot->width = 391;
  EXPECT_NE(changed, result);
  changed = result;
  std::swap(changed.newConsole[0], changed.newConsole[1]);
  EXPECT_NE(changed, result);
  changed = result;
  changed.snapshot.reset();
  EXPECT_NE(changed, result);
}

}  // namespace
}  // namespace Kestrel::LiveCommandTests
