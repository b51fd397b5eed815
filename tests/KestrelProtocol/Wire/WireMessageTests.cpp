/*
 * Checks WireMessage, the union of protocol messages read and written through KestrelJSON, whose
 * JSON is a single flat object with a "type" key next to the payload's own keys. Decoding picks
 * the case by the exact type string, ignores keys it does not know, fills in defaults and drops
 * null optionals. A type it does not recognise becomes Unknown, carrying only the type. So does a
 * liveCommand or diagnostic whose payload cannot be read. Any other payload error fails the whole
 * message with a DecodingError whose path names the bad key. everyCase builds one fully filled
 * message for each case, so the round-trip and inequality tests reach every alternative of
 * WireMessage::Case.
 */
#include "KestrelProtocol/Wire/WireMessage.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/JSONTesting.hpp"
#include "TestSupport/SampleTicket.hpp"

namespace Kestrel::WireMessageTests {
namespace {

using Kind = DecodingError::Kind;
using Frame = WireMessage::EncryptedFrame;

// A shared encrypted frame. The expected text shows the constructor's arguments landing in pairID,
// counter, nonce and box, in that order.
const WireMessage frame{Frame{"AAECAwQFBgcICQoLDA0ODw", 7, "AQEBAQEBAQEBAQEB", "ab/+cd=="}};

// Returns the DecodingError that decoding throws. If decoding succeeds, it records a test failure
// and returns a dataCorrupted error with an empty path, so that the caller still has an error to
// inspect.
DecodingError wireDecodeError(std::string_view json) {
  try {
    (void)KestrelJSON::decode(json);
  } catch (const DecodingError& error) {
    return error;
  }
  ADD_FAILURE() << "decoded: " << json;
  return DecodingError::dataCorrupted("");
}

TEST(WireMessage, EncryptedFrameIsOneFlatObject) {
  const std::string text =
      R"({"type":"encryptedFrame","pairID":"AAECAwQFBgcICQoLDA0ODw","counter":7,"nonce":"AQEBAQEBAQEBAQEB","box":"ab/+cd=="})";
  // Compact encoding writes "type" first, then the payload's fields in declaration order, all in
  // one object with no nested payload key.
  EXPECT_EQ(KestrelJSON::encode(frame), text);
  EXPECT_EQ(frame.type(), "encryptedFrame");
  // decode with no type argument yields a WireMessage, which compares equal to the fixture.
  EXPECT_EQ(KestrelJSON::decode(text), frame);
  // Keys are found by name; other keys are ignored.
  EXPECT_EQ(KestrelJSON::decode(R"({"box":"ab/+cd==","extra":[1],"nonce":"AQEBAQEBAQEBAQEB","counter":7,)"
                                R"("pairID":"AAECAwQFBgcICQoLDA0ODw","type":"encryptedFrame"})"),
            frame);
  // Sorted output puts "type" in its place among the payload's keys.
  const std::string sorted = TestSupport::pretty(frame);
  // Pretty output sorts keys, so "type" comes after "pairID". Decoding must therefore find the
  // type wherever it appears in the object.
  EXPECT_LT(sorted.find("\"pairID\""), sorted.find("\"type\""));
  // The explicitly typed decoder reads the sorted text to the same value as the compact one.
  EXPECT_EQ(KestrelJSON::decoder().decode<WireMessage>(sorted), frame);
}

// Rows cover failures at the top level and inside an encrypted frame. A missing type is
// keyNotFound at the root. A type that is a number or null fails at "type". An array or a bare
// string fails as a type mismatch at the root, and text that is not valid JSON is dataCorrupted.
// counter must be an integer: the string "7" is typeMismatch, while 1.5 is dataCorrupted.
TEST(WireMessage, DecodingFailures) {
  const struct {
    const char* json;
    Kind kind;
    const char* path;
  } cases[] = {
      {"{}", Kind::keyNotFound, ""},
      {R"({"type":5})", Kind::typeMismatch, "type"},
      {R"({"type":null})", Kind::valueNotFound, "type"},
      {R"(["encryptedFrame"])", Kind::typeMismatch, ""},
      {R"("encryptedFrame")", Kind::typeMismatch, ""},
      {"{", Kind::dataCorrupted, ""},
      {R"({"type":"encryptedFrame","counter":7,"nonce":"n","box":"b"})", Kind::keyNotFound, ""},
      {R"({"type":"encryptedFrame","pairID":"p","counter":"7","nonce":"n","box":"b"})", Kind::typeMismatch, "counter"},
      {R"({"type":"encryptedFrame","pairID":"p","counter":1.5,"nonce":"n","box":"b"})", Kind::dataCorrupted, "counter"},
      {R"({"type":"encryptedFrame","pairID":"p","counter":7,"nonce":null,"box":"b"})", Kind::valueNotFound, "nonce"},
      {R"({"type":"encryptedFrame","pairID":"p","counter":7,"nonce":"n","box":{}})", Kind::typeMismatch, "box"},
  };
  // Each row must fail with the expected kind and path; a success shows up as a failure recorded
  // by wireDecodeError.
  for (const auto& c : cases) {
    const DecodingError error = wireDecodeError(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
}

// Type names match exactly and case sensitively, so "EncryptedFrame", "encryptedframe" and even
// the empty string are unknown. Unknown keeps only the type, so the counter key is dropped when
// the message is written.
TEST(WireMessage, UnknownTypesAreCarriedAndWriteTheirTypeAlone) {
  for (const char* type : {"EncryptedFrame", "encryptedframe", "goodbye", ""}) {
    const std::string text = std::string(R"({"type":")") + type + R"(","counter":"not read"})";
    const WireMessage message = KestrelJSON::decode(text);
    EXPECT_EQ(message, WireMessage{WireMessage::Unknown{type}}) << text;
    EXPECT_EQ(message.type(), type);
    EXPECT_EQ(KestrelJSON::encode(message), std::string(R"({"type":")") + type + R"("})");
  }
  // An unknown message carrying a known type writes what fails to read back.
  EXPECT_EQ(wireDecodeError(KestrelJSON::encode(WireMessage{WireMessage::Unknown{"encryptedFrame"}})).kind(),
            Kind::keyNotFound);
}

// pairAck's devicePublicKey is required and must be a string; the extra pairID key in the input is
// ignored.
TEST(WireMessage, PairAckCarriesTheDevicesKey) {
  const WireMessage ack{WireMessage::PairAck{"ab/+cd=="}};
  EXPECT_EQ(KestrelJSON::encode(ack), R"({"type":"pairAck","devicePublicKey":"ab/+cd=="})");
  EXPECT_EQ(ack.type(), "pairAck");
  EXPECT_EQ(KestrelJSON::decode(R"({"devicePublicKey":"ab/+cd==","type":"pairAck","pairID":"p"})"), ack);
  EXPECT_EQ(wireDecodeError(R"({"type":"pairAck"})").kind(), Kind::keyNotFound);
  EXPECT_EQ(wireDecodeError(R"({"type":"pairAck","devicePublicKey":32})").kind(), Kind::typeMismatch);
  // An Unknown that carries the name "pairAck" is a different value from the decoded pairAck case.
  EXPECT_NE(ack, (WireMessage{WireMessage::Unknown{"pairAck"}}));
}

// Equality compares the case and every field; equal messages also hash equally.
TEST(WireMessage, EqualityAndHashing) {
  const WireMessage same{Frame{"AAECAwQFBgcICQoLDA0ODw", 7, "AQEBAQEBAQEBAQEB", "ab/+cd=="}};
  EXPECT_EQ(same, frame);
  EXPECT_EQ(same.hashValue(), frame.hashValue());
  // Changing only the counter, from 7 to 8, makes the frames unequal.
  const WireMessage later{Frame{"AAECAwQFBgcICQoLDA0ODw", 8, "AQEBAQEBAQEBAQEB", "ab/+cd=="}};
  EXPECT_NE(later, frame);
  const WireMessage unknown{WireMessage::Unknown{"encryptedFrame"}};
  // An Unknown named after a known case is never equal to that case.
  EXPECT_NE(unknown, frame);
  EXPECT_EQ(unknown, (WireMessage{WireMessage::Unknown{"encryptedFrame"}}));
  // Unknown compares its type string exactly, letter case included.
  EXPECT_NE(unknown, (WireMessage{WireMessage::Unknown{"encryptedframe"}}));
}

// What each text reads as, shown by what it writes back: defaults filled in,
// absent optionals left out, keys in the case's order.
TEST(WireMessage, TextsAndWhatTheyWriteBack) {
  // A complete rect, shared by the captureRequest rows; PayloadFailures shows that a rect missing
  // keys fails.
  const std::string rect = R"({"x":0,"y":0,"width":10,"height":10})";
  // Notable rows: with a repeated "type" the last one wins, so the ping row reads as pong.
  // clipRequest fills in 30 seconds and the "voice" source. voiceStatus writes a null reason
  // instead of leaving it out. An ack's unknown "queued" status becomes failed, and its message
  // defaults to the empty string. An unknown check status becomes skipped. A numeric diagnostic
  // code is written back as the string "-1004". A liveCommand's keys are reordered to the
  // declaration order.
  const struct {
    std::string json;
    std::string written;
  } cases[] = {
      {R"({"type":"ping","extra":1})", R"({"type":"ping"})"},
      {R"({"type":"pong"})", R"({"type":"pong"})"},
      {R"({"type":"requestDiagnostics","checks":5})", R"({"type":"requestDiagnostics"})"},
      {R"({"type":"requestVoicePermission"})", R"({"type":"requestVoicePermission"})"},
      {R"({"type":"ping","type":"pong"})", R"({"type":"pong"})"},
      {R"({"type":"clipRequest"})", R"({"type":"clipRequest","seconds":30,"source":"voice"})"},
      {R"({"type":"clipRequest","seconds":null,"source":null,"note":null,"id":null})",
       R"({"type":"clipRequest","seconds":30,"source":"voice"})"},
      {R"({"id":"k","note":"twice","source":"button","seconds":12,"type":"clipRequest"})",
       R"({"type":"clipRequest","seconds":12,"source":"button","note":"twice","id":"k"})"},
      {R"({"type":"voiceStatus"})", R"({"type":"voiceStatus","state":"unavailable","reason":null})"},
      {R"({"type":"voiceStatus","reason":null})", R"({"type":"voiceStatus","state":"unavailable","reason":null})"},
      {R"({"type":"voiceStatus","state":"denied","reason":"Microphone off"})",
       R"({"type":"voiceStatus","state":"denied","reason":"Microphone off"})"},
      {R"({"type":"dockMoved"})", R"({"type":"dockMoved","edge":"bottom","cause":"drag"})"},
      {R"({"type":"liveStop"})", R"({"type":"liveStop","reason":"touch"})"},
      {R"({"type":"liveState"})", R"({"type":"liveState","active":false})"},
      {R"({"type":"recordStatus","elapsedMs":1500})", R"({"type":"recordStatus","state":"idle","elapsedMs":1500})"},
      {R"({"type":"recordControl"})", R"({"type":"recordControl","action":"toggle"})"},
      {R"({"type":"outboxFlush"})", R"({"type":"outboxFlush","count":0})"},
      {R"({"type":"chunkAck","messageId":"m1"})", R"({"type":"chunkAck","messageId":"m1","next":0})"},
      {R"({"type":"transcript","ticketId":"t","text":"x"})",
       R"({"type":"transcript","ticketId":"t","text":"x","final":false})"},
      {R"({"type":"ack","ticketId":"t","status":"delivered"})",
       R"({"type":"ack","ticketId":"t","status":"delivered","message":""})"},
      {R"({"type":"ack","ticketId":"t","status":"saved","message":null,"destination":null})",
       R"({"type":"ack","ticketId":"t","status":"saved","message":""})"},
      {R"({"type":"ack","ticketId":"t","status":"queued","destination":"new"})",
       R"({"type":"ack","ticketId":"t","status":"failed","destination":"new","message":""})"},
      {R"({"type":"welcome","protocol":1,"mac":{"name":"QUIBO"}})",
       R"({"type":"welcome","protocol":1,"mac":{"name":"QUIBO"},"features":{"voiceOnMac":false}})"},
      {R"({"type":"welcome","protocol":2,"mac":{"name":"QUIBO"},"features":null,"destination":{"agent":"Codex"}})",
       R"({"type":"welcome","protocol":2,"mac":{"name":"QUIBO"},"features":{"voiceOnMac":false},"destination":{"agent":"Codex"}})"},
      {R"({"type":"destination"})", R"({"type":"destination"})"},
      {R"({"type":"destination","destination":{"agent":"Codex","id":"s1"}})",
       R"({"type":"destination","destination":{"agent":"Codex","id":"s1"}})"},
      {R"({"type":"destinations"})", R"({"type":"destinations","options":[]})"},
      {R"({"type":"pair","relayURL":"wss://relay.example.com/v1/r","pairID":"p","macPublicKey":"a/b+c="})",
       R"({"type":"pair","relayURL":"wss://relay.example.com/v1/r","pairID":"p","macPublicKey":"a/b+c="})"},
      {R"({"type":"timeSync","t0":1.5,"t1":null})", R"({"type":"timeSync","t0":1.5})"},
      {R"({"type":"timeSync","t0":3})", R"({"type":"timeSync","t0":3})"},
      {R"({"type":"captureRequest","id":"c","rect":)" + rect + R"(,"rects":null})",
       R"({"type":"captureRequest","id":"c","rect":)" + rect + "}"},
      {R"({"type":"captureRequest","id":"c","rect":)" + rect + R"(,"rects":[],"note":"n"})",
       R"({"type":"captureRequest","id":"c","rect":)" + rect + R"(,"rects":[],"note":"n"})"},
      {R"({"type":"captureResponse","result":{"id":"r1"}})",
       R"({"type":"captureResponse","result":{"id":"r1","ok":false,"state":{},"targets":[],"uiSnapshots":[],"console":[],"network":[],"timeline":[]}})"},
      {R"({"type":"liveCommand","command":{"action":"tap","id":"c1","nodeID":"n4"}})",
       R"({"type":"liveCommand","command":{"id":"c1","action":"tap","nodeID":"n4"}})"},
      // A command this build cannot read is unknown, not a failure.
      {R"({"type":"liveCommand"})", R"({"type":"liveCommand"})"},
      {R"({"type":"liveCommand","command":null})", R"({"type":"liveCommand"})"},
      {R"({"type":"liveCommand","command":"tap"})", R"({"type":"liveCommand"})"},
      {R"({"type":"liveCommand","command":{"id":"c1"}})", R"({"type":"liveCommand"})"},
      {R"({"type":"liveCommand","command":{"id":"c1","action":"fly"}})", R"({"type":"liveCommand"})"},
      {R"({"type":"diagnostics"})", R"({"type":"diagnostics","checks":[]})"},
      {R"({"type":"diagnostics","checks":[{"status":"Failing","detail":"","title":"Relay","id":"relay","fix":null}]})",
       R"({"type":"diagnostics","checks":[{"id":"relay","title":"Relay","status":"skipped","detail":""}]})"},
      {R"({"type":"diagnostic","report":{"kind":"connectFailed","stage":"tcp","code":-1004,"count":2}})",
       R"({"type":"diagnostic","report":{"kind":"connectFailed","stage":"tcp","code":"-1004","count":2,"sdkVersion":"unknown","platform":"unknown"}})"},
      // A report this build cannot read is unknown, not a failure.
      {R"({"type":"diagnostic"})", R"({"type":"diagnostic"})"},
      {R"({"type":"diagnostic","report":[]})", R"({"type":"diagnostic"})"},
      {R"({"type":"diagnostic","report":{"kind":3}})", R"({"type":"diagnostic"})"},
      {R"({"type":"Ping"})", R"({"type":"Ping"})"},
      {R"({"type":"hello ","protocol":1})", R"({"type":"hello "})"},
  };
  // Each row is decoded and written; the written text is then decoded again. That second read must
  // give an equal message with an equal hash, so the normalised form is stable.
  for (const auto& c : cases) {
    // Attaches the input text to any failure inside this loop body.
    SCOPED_TRACE(c.json);
    const WireMessage message = KestrelJSON::decode(c.json);
    EXPECT_EQ(KestrelJSON::encode(message), c.written);
    const WireMessage back = KestrelJSON::decode(c.written);
    EXPECT_EQ(back, message);
    EXPECT_EQ(back.hashValue(), message.hashValue());
  }
  // "Ping" with a capital P is carried as Unknown, not read as the Ping case.
  EXPECT_TRUE(std::holds_alternative<WireMessage::Unknown>(KestrelJSON::decode(R"({"type":"Ping"})").value));
  // An unreadable command turns the message into Unknown named liveCommand, so type() still
  // reports the original type.
  const WireMessage unreadable = KestrelJSON::decode(R"({"type":"liveCommand","command":"tap"})");
  EXPECT_EQ(unreadable, (WireMessage{WireMessage::Unknown{"liveCommand"}}));
  EXPECT_EQ(unreadable.type(), "liveCommand");
}

// Outside liveCommand and diagnostic, a bad payload fails the whole message instead of turning it
// into Unknown. A missing required key of the message gives keyNotFound at the root. Failures
// deeper down report a path through the payload, such as result.ok, client.sdkVersion or
// checks[0].status. Numbers that are not whole, or that are out of range, are dataCorrupted: for
// example 2.5 and 1e30 as seconds. 9223372036854775808, one above the largest signed 64-bit value,
// is also rejected as count.
TEST(WireMessage, PayloadFailuresFailTheMessage) {
  // A minimal app and device, so that the hello row fails only on its sdkVersion.
  const std::string app = R"({"name":"Shop","bundleId":"b"})";
  const std::string device = R"({"model":"m","osName":"iOS","osVersion":"17","screen":{"width":1,"height":1},"scale":3})";
  const struct {
    std::string json;
    Kind kind;
    const char* path;
  } cases[] = {
      {R"({"type":"clipRequest","seconds":"10"})", Kind::typeMismatch, "seconds"},
      {R"({"type":"clipRequest","seconds":1e30})", Kind::dataCorrupted, "seconds"},
      {R"({"type":"clipRequest","seconds":2.5})", Kind::dataCorrupted, "seconds"},
      {R"({"type":"outboxFlush","count":9223372036854775808})", Kind::dataCorrupted, "count"},
      {R"({"type":"outboxFlush","count":-1e300})", Kind::dataCorrupted, "count"},
      {R"({"type":"liveState","active":"yes"})", Kind::typeMismatch, "active"},
      {R"({"type":"voiceStatus","reason":5})", Kind::typeMismatch, "reason"},
      {R"({"type":"dockMoved","edge":["top"]})", Kind::typeMismatch, "edge"},
      {R"({"type":"liveResult"})", Kind::keyNotFound, ""},
      {R"({"type":"liveResult","result":{"ok":true}})", Kind::keyNotFound, "result"},
      {R"({"type":"captureResponse"})", Kind::keyNotFound, ""},
      {R"({"type":"captureResponse","result":{"id":"r1","ok":"yes"}})", Kind::typeMismatch, "result.ok"},
      {R"({"type":"ack","ticketId":"t","status":"delivered","destination":{}})", Kind::typeMismatch, "destination"},
      {R"({"type":"ack","ticketId":"t"})", Kind::keyNotFound, ""},
      {R"({"type":"ack","ticketId":"t","status":1})", Kind::typeMismatch, "status"},
      {R"({"type":"welcome","protocol":1})", Kind::keyNotFound, ""},
      {R"({"type":"welcome","protocol":1,"mac":{"name":"Q"},"features":{"voice":true}})", Kind::keyNotFound,
       "features"},
      {R"({"type":"welcome","protocol":1,"mac":{"name":"Q"},"destination":"Codex"})", Kind::typeMismatch,
       "destination"},
      {R"({"type":"welcome","protocol":"1","mac":{"name":"Q"}})", Kind::typeMismatch, "protocol"},
      {R"({"type":"destination","destination":"Codex"})", Kind::typeMismatch, "destination"},
      {R"({"type":"destinations","options":[{"id":"s"}]})", Kind::keyNotFound, "options[0]"},
      {R"({"type":"listen","ticketId":"t"})", Kind::keyNotFound, ""},
      {R"({"type":"listen","ticketId":"t","active":null})", Kind::valueNotFound, "active"},
      {R"({"type":"transcript","ticketId":"t","text":"x","final":1})", Kind::typeMismatch, "final"},
      {R"({"type":"edited","ticketId":"t"})", Kind::keyNotFound, ""},
      {R"({"type":"pair","relayURL":"u","pairID":"p"})", Kind::keyNotFound, ""},
      {R"({"type":"chunkAck","next":1})", Kind::keyNotFound, ""},
      {R"({"type":"timeSync"})", Kind::keyNotFound, ""},
      {R"({"type":"timeSync","t0":"1"})", Kind::typeMismatch, "t0"},
      {R"({"type":"captureRequest","id":"c","rect":{"x":0,"y":0,"width":1,"height":1},"rects":[{"x":1}]})",
       Kind::keyNotFound, "rects[0]"},
      {R"({"type":"captureRequest","id":"c"})", Kind::keyNotFound, ""},
      {R"({"type":"hello","protocol":1})", Kind::keyNotFound, ""},
      {R"({"type":"hello","protocol":1,"client":{"kind":"ios","sdkVersion":2,"app":)" + app + R"(,"device":)" +
           device + "}}",
       Kind::typeMismatch, "client.sdkVersion"},
      {R"({"type":"diagnostics","checks":{}})", Kind::typeMismatch, "checks"},
      {R"({"type":"diagnostics","checks":[{"id":"a","title":"A","status":"ok"}]})", Kind::keyNotFound, "checks[0]"},
      {R"({"type":"diagnostics","checks":[{"id":"a","title":"A","status":1,"detail":""}]})", Kind::typeMismatch,
       "checks[0].status"},
      {R"({"type":"ticket"})", Kind::keyNotFound, ""},
      {R"({"type":"ticket","ticket":{"id":"t"}})", Kind::keyNotFound, "ticket"},
  };
  // Same checks as DecodingFailures, applied to payload errors.
  for (const auto& c : cases) {
    const DecodingError error = wireDecodeError(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
  // Writing the unknown form of a known type gives what fails to read.
  EXPECT_EQ(wireDecodeError(KestrelJSON::encode(WireMessage{WireMessage::Unknown{"hello"}})).kind(), Kind::keyNotFound);
}

// Starts from the shared sample ticket and fills its screen, marks, targets, timeline, console,
// network, health, state and UI snapshot. This lets the Ticket case round-trip a nested, fully
// populated value.
Ticket fullTicket() {
  Ticket t = TestSupport::sampleTicket("20250304-050607-K7QZ", "The pay button does nothing");
  t.screen = ScreenInfo{"Checkout", "/checkout", "CheckoutViewController", std::nullopt, std::nullopt};
  t.marks.push_back(Mark::make({{10, 20}, {30, 40}, {12, 22}}, std::nullopt, 2, "this one", -120));
  Target target;
  target.rank = 0;
  target.confidence = 0.92;
  target.kind = Target::Kind::swiftui;
  target.label = "Pay now";
  target.frame = Rect{20, 700, 353, 44};
  target.ancestors = {"VStack", "CheckoutView"};
  target.source = SourceLocation{"Shop/Checkout/CheckoutView.swift", 120, 12};
  t.targets.push_back(target);
  t.timeline.push_back(Event{-400, Event::Kind::tap, "Tapped \"Pay now\"", "n7"});
  t.console.push_back(LogLine{-350, LogLine::Level::error, "net", "POST /v2/pay → 500"});
  NetworkRequest request;
  request.id = "req-1";
  request.t = -360;
  request.method = "POST";
  request.url = "https://api.example.com/v2/pay";
  request.status = 500;
  request.requestHeaders = {{"Accept", "application/json"}};
  request.responseBody = R"({"error":"card declined"})";
  t.network.push_back(request);
  t.health = Health{312.5, 41.2, {Hitch{-90, 120}}, std::nullopt};
  // State keys and values come from Ticket's own constants rather than free text.
  t.state = {{std::string(Ticket::captureKey), std::string(Ticket::captureHelper)},
             {std::string(Ticket::chosenDestinationKey), std::string(Ticket::newChatDestination)}};
  UINode button;
  button.id = "n7";
  button.type = "button";
  button.label = "Pay now";
  button.frame = Rect{20, 700, 353, 44};
  UINode root;
  root.id = "n0";
  root.type = "window";
  root.frame = Rect{0, 0, 393, 852};
  // The button is nested under the root window, so child nodes go through encoding as well.
  root.children.push_back(button);
  t.uiSnapshots.push_back(UISnapshot{-10, "swiftui", Size{393, 852}, root});
  return t;
}

// One message of every case with every key it has, so that all of them
// round-trip, compact and sorted.
std::vector<WireMessage> everyCase() {
  using W = WireMessage;
  // A client with every optional set, capabilities included, so that Hello writes every key
  // ClientInfo has.
  ClientInfo client;
  client.kind = ClientInfo::Kind::reactNative;
  client.sdkVersion = "1.4.0";
  client.app = AppInfo{"Shop", "com.example.shop", "2.4.1", std::nullopt, std::nullopt, "react-native"};
  // The device is taken from fullTicket so that it carries the same fields.
  client.device = fullTicket().device;
  client.projectRoot = "/Users/me/Shop";
  client.capabilities = std::vector<std::string>{"capture", "handsFree"};
  client.captureSource = "view";
  client.deviceId = "R58M";
  // A Destination with all five fields set, used by the welcome, destination and destinations
  // messages.
  const Destination codex{"Codex", "Fix cart totals", "s-42", "Shop", true};
  Kestrel::LiveCommand command;
  command.id = "c1";
  command.action = Kestrel::LiveCommand::Action::type;
  command.nodeID = "n7";
  command.point = Point{3, 4};
  command.text = "4242";
  command.ms = 250;
  Kestrel::LiveResult result;
  result.id = "c1";
  result.ok = true;
  result.message = "typed";
  result.newConsole = {LogLine{5, LogLine::Level::info, std::nullopt, "typed 4 characters"}};
  CaptureResult capture{"r1", true, "ok", Rect{1, 2, 3, 4}};
  DiagnosticReport report;
  report.kind = DiagnosticReport::Kind::helperError;
  report.stage = "capture";
  report.message = "The screen could not be read";
  report.count = 3;
  // The parse result is dereferenced without a check, so the literal must be a valid ISO 8601
  // time.
  report.first = *Date::parseISO8601("2025-03-04T05:06:07.089Z");
  report.sdkVersion = "1.4.0";
  report.platform = "ios";
  report.breadcrumbs = std::vector<std::string>{"capture: started", "capture: failed"};
  // Set before the return, so this state is part of the captureResponse message below.
  capture.state = {{"capture", "helper"}};
  // One message per case, all of them different from one another. EveryCaseRoundTrips counts
  // distinct variant indices against the size of WireMessage::Case, so a case added to the union
  // needs an entry here.
  return {
      W{W::Hello{1, client}},
      W{W::Ticket{fullTicket()}},
      W{W::RequestDiagnostics{}},
      W{W::Ping{}},
      W{W::VoiceStatus{"denied", "Microphone access is off"}},
      W{W::DockMoved{"left", "rotation"}},
      W{W::Welcome{1, MacInfo{"QUIBO", "2.1"}, Features{true, false, true, std::nullopt, false}, codex}},
      W{W::Destination{codex}},
      W{W::Destinations{"s-42", {codex, Destination{"Claude Code"}}}},
      W{W::Ack{"t1", AckStatus::copied, "clipboard", "Copied"}},
      W{W::Edited{"t1", "ticket.md"}},
      W{W::Listen{"t1", true}},
      W{W::Transcript{"t1", "the pay button", true}},
      W{W::Diagnostics{{DiagnosticCheck{"relay", "Relay", DiagnosticCheck::Status::warning, "Slow", "Retry", std::nullopt},
                        DiagnosticCheck{"mic", "Microphone", DiagnosticCheck::Status::ok, "", std::nullopt, "open:mic"}}}},
      W{W::Pong{}},
      W{W::ClipRequest{15, "shortcut", "twice", "k1"}},
      W{W::RequestVoicePermission{}},
      W{W::RecordControl{"stop"}},
      W{W::Pair{"wss://relay.example.com/r/1", "p1", "a/b+c="}},
      W{W::PairAck{"ZGV2aWNl/+="}},
      W{W::EncryptedFrame{"p1", 9, "AQEBAQEBAQEBAQEB", "ab/+cd=="}},
      W{W::OutboxFlush{3}},
      W{W::ChunkAck{"m1", 4}},
      W{W::LiveCommand{command}},
      W{W::LiveResult{result}},
      W{W::LiveStop{"agent", "c1"}},
      W{W::LiveState{true, "Claude Code", "driving"}},
      W{W::CaptureRequest{"r1", Rect{0, 0, 100, 50}, std::vector<Rect>{{1, 1, 2, 2}}, "this"}},
      W{W::CaptureResponse{capture}},
      W{W::RecordStatus{"recording", 1500}},
      W{W::TimeSync{1.25, 2.5}},
      W{W::Diagnostic{report}},
      W{W::Unknown{"somethingNewer"}},
  };
}

// Every case must survive compact and pretty encoding with equal value and hash.
TEST(WireMessage, EveryCaseRoundTrips) {
  const std::vector<WireMessage> messages = everyCase();
  std::set<std::size_t> cases;
  for (const WireMessage& message : messages) {
    SCOPED_TRACE(KestrelJSON::encode(message));
    // Records the alternative's index, so the number of distinct cases can be checked after the
    // loop.
    cases.insert(message.value.index());
    const std::string text = KestrelJSON::encode(message);
    // rfind at position 0 is a starts-with check: compact text must begin with the type key and
    // its value.
    EXPECT_EQ(text.rfind(R"({"type":")" + std::string(message.type()) + "\"", 0), 0u);
    // Slashes, which appear in the URLs and key strings, are written without escaping.
    EXPECT_EQ(text.find("\\/"), std::string::npos);
    const WireMessage back = KestrelJSON::decode(text);
    EXPECT_EQ(back, message);
    EXPECT_EQ(back.hashValue(), message.hashValue());
    // The sorted, pretty form must read back to the same message.
    EXPECT_EQ(KestrelJSON::decoder().decode<WireMessage>(TestSupport::pretty(message)), message);
  }
  // Every alternative of the variant appears at least once in everyCase.
  EXPECT_EQ(cases.size(), std::variant_size_v<WireMessage::Case>);
}

// Compares every pair of messages: each one equals itself and no other.
TEST(WireMessage, CasesDifferFromEachOtherAndFromTheirUnknownForm) {
  const std::vector<WireMessage> messages = everyCase();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    for (std::size_t j = 0; j < messages.size(); ++j) EXPECT_EQ(messages[i] == messages[j], i == j) << i << " " << j;
  }
  // A Destination message with no destination differs from one that has a destination, and from an
  // Unknown with the same type.
  const WireMessage none{WireMessage::Destination{}};
  const WireMessage some{WireMessage::Destination{Destination{"Codex"}}};
  EXPECT_NE(none, some);
  EXPECT_NE(none, (WireMessage{WireMessage::Unknown{"destination"}}));
  // The hashes differ as well as the values.
  EXPECT_NE(none.hashValue(), (WireMessage{WireMessage::Unknown{"destination"}}).hashValue());
  // Empty cases differ by case alone.
  EXPECT_NE((WireMessage{WireMessage::Ping{}}), (WireMessage{WireMessage::Pong{}}));
  // Two cases with no fields must still hash differently, so the hash takes the case into account.
  EXPECT_NE((WireMessage{WireMessage::Ping{}}).hashValue(), (WireMessage{WireMessage::Pong{}}).hashValue());
}

}  // namespace
}  // namespace Kestrel::WireMessageTests
