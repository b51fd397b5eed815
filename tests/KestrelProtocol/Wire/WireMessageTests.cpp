#include "KestrelProtocol/Wire/WireMessage.hpp"

#include <gtest/gtest.h>

#include "KestrelProtocol/Support/KestrelJSON.hpp"
#include "TestSupport/JSONTesting.hpp"

namespace kestrel::WireMessageTests {
namespace {

using Kind = DecodingError::Kind;
using Frame = WireMessage::EncryptedFrame;

const WireMessage frame{Frame{"AAECAwQFBgcICQoLDA0ODw", 7, "AQEBAQEBAQEBAQEB", "ab/+cd=="}};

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
  EXPECT_EQ(KestrelJSON::encode(frame), text);
  EXPECT_EQ(frame.type(), "encryptedFrame");
  EXPECT_EQ(KestrelJSON::decode(text), frame);
  // Keys are found by name; other keys are ignored.
  EXPECT_EQ(KestrelJSON::decode(R"({"box":"ab/+cd==","extra":[1],"nonce":"AQEBAQEBAQEBAQEB","counter":7,)"
                                R"("pairID":"AAECAwQFBgcICQoLDA0ODw","type":"encryptedFrame"})"),
            frame);
  // Sorted output puts "type" in its place among the payload's keys.
  const std::string sorted = TestSupport::pretty(frame);
  EXPECT_LT(sorted.find("\"pairID\""), sorted.find("\"type\""));
  EXPECT_EQ(KestrelJSON::decoder().decode<WireMessage>(sorted), frame);
}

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
  for (const auto& c : cases) {
    const DecodingError error = wireDecodeError(c.json);
    EXPECT_EQ(error.kind(), c.kind) << c.json << ": " << error.what();
    EXPECT_EQ(error.path(), c.path) << c.json;
  }
}

TEST(WireMessage, UnknownTypesAreCarriedAndWriteTheirTypeAlone) {
  for (const char* type : {"EncryptedFrame", "encryptedframe", "hello", ""}) {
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

TEST(WireMessage, PairAckCarriesTheDevicesKey) {
  const WireMessage ack{WireMessage::PairAck{"ab/+cd=="}};
  EXPECT_EQ(KestrelJSON::encode(ack), R"({"type":"pairAck","devicePublicKey":"ab/+cd=="})");
  EXPECT_EQ(ack.type(), "pairAck");
  EXPECT_EQ(KestrelJSON::decode(R"({"devicePublicKey":"ab/+cd==","type":"pairAck","pairID":"p"})"), ack);
  EXPECT_EQ(wireDecodeError(R"({"type":"pairAck"})").kind(), Kind::keyNotFound);
  EXPECT_EQ(wireDecodeError(R"({"type":"pairAck","devicePublicKey":32})").kind(), Kind::typeMismatch);
  EXPECT_NE(ack, (WireMessage{WireMessage::Unknown{"pairAck"}}));
}

TEST(WireMessage, EqualityAndHashing) {
  const WireMessage same{Frame{"AAECAwQFBgcICQoLDA0ODw", 7, "AQEBAQEBAQEBAQEB", "ab/+cd=="}};
  EXPECT_EQ(same, frame);
  EXPECT_EQ(same.hashValue(), frame.hashValue());
  const WireMessage later{Frame{"AAECAwQFBgcICQoLDA0ODw", 8, "AQEBAQEBAQEBAQEB", "ab/+cd=="}};
  EXPECT_NE(later, frame);
  const WireMessage unknown{WireMessage::Unknown{"encryptedFrame"}};
  EXPECT_NE(unknown, frame);
  EXPECT_EQ(unknown, (WireMessage{WireMessage::Unknown{"encryptedFrame"}}));
  EXPECT_NE(unknown, (WireMessage{WireMessage::Unknown{"encryptedframe"}}));
}

}  // namespace
}  // namespace kestrel::WireMessageTests
