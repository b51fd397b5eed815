/*
 * Tests the pairing message codec against a table of JSON inputs. Each input is decoded. When a
 * message results, its re-encoding must equal the expected compact text with keys in sorted order,
 * and that text must decode back to an equal message. A second test decodes one input per listed
 * type name with every field filled, and puts hand-built messages into an unordered set to show
 * that equality and hashing tell variants and field values apart. A third checks the default relay
 * URL against the relay validator. The helpers build oversized inputs for the size and length
 * limits.
 */
#include "KestrelProtocol/Pairing/PairingMessage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>

#include "KestrelProtocol/Pairing/DeviceApproval.hpp"
#include "KestrelProtocol/Pairing/PairingValidation.hpp"

namespace Kestrel::PairingMessageTests {
namespace {

// Concatenates `count` copies of `piece`; a count of zero gives the empty string.
std::string repeated(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out.append(piece);
  return out;
}

// A challenge message padded with spaces to `size` bytes.
std::string paddedChallenge(std::size_t size) {
  // The body is 40 bytes: the object opens at byte 1 and closes with its brace at byte 40.
  const std::string body = R"({"type":"pairChallenge","challenge":"c"})";
  // Drops the closing brace, inserts size − 40 spaces and puts the brace back, so the result is
  // exactly `size` bytes of valid JSON. For 4095 that is 39 + 4055 + 1 bytes. `size` must be at
  // least the body's 40 bytes.
  return body.substr(0, body.size() - 1) + std::string(size - body.size(), ' ') + "}";
}

TEST(PairingMessage, DecodesInOrderAndWritesBackCompactSortedAndPlain) {
  // 512 copies of a four-byte UTF-8 character make 2048 bytes but 512 characters. This passes the
  // 512-character limit that 513 ASCII letters exceed.
  const std::string emoji512 = repeated("\xF0\x9F\x98\x80", 512);
  const std::string letters513 = repeated("a", 513);
  // The expected encodings splice in the default relay URL, so these cases hold whatever that
  // constant's text is.
  const std::string relay = std::string(DeviceApproval::defaultRelayURL);
  // Each case pairs an input with the exact text its decoded message must encode to.
  const struct {
    std::string input;
    std::optional<std::string> encoded;  // none: the input decodes to none
  } cases[] = {
      // Every case, with fields in any order and members of no case ignored.
      {R"({"challenge":"c","type":"pairChallenge","extra":[1]})", R"({"challenge":"c","type":"pairChallenge"})"},
      {R"({"type":"pairProof","pairID":"p","proof":"x/y+","challenge":"c"})",
       R"({"challenge":"c","pairID":"p","proof":"x/y+","type":"pairProof"})"},
      {R"({"type":"pairOffer","relayURL":"wss://r.example/v1","pairID":"p","commitment":"c"})",
       R"({"commitment":"c","pairID":"p","relayURL":"wss://r.example/v1","type":"pairOffer"})"},
      {R"({"type":"pairReveal","macPublicKey":"k"})", R"({"macPublicKey":"k","type":"pairReveal"})"},
      {R"({"type":"approved","proof":"p"})", R"({"proof":"p","type":"approved"})"},
      {R"({"type":"denied","proof":"p"})", R"({"type":"denied"})"},
      {R"({"type":"approvalRequired","challenge":"c"})", R"({"type":"approvalRequired"})"},
      // Size: 4095 bytes decode, 4096 are refused unparsed.
      {paddedChallenge(4095), R"({"challenge":"c","type":"pairChallenge"})"},
      {paddedChallenge(4096), std::nullopt},
      // A field is present only as a non-empty string of at most 512
      // characters; a required field that is not fails the message.
      {R"({"type":"pairChallenge","challenge":")" + emoji512 + "\"}",
       R"({"challenge":")" + emoji512 + R"(","type":"pairChallenge"})"},
      {R"({"type":"pairChallenge","challenge":")" + letters513 + "\"}", std::nullopt},
      {R"({"type":"pairProof","challenge":")" + letters513 + "\"}", R"({"type":"pairProof"})"},
      {R"({"type":"pairProof","pairID":"","proof":5,"challenge":null})", R"({"type":"pairProof"})"},
      {R"({"type":"pairProof"})", R"({"type":"pairProof"})"},
      {R"({"type":"approved","proof":7})", R"({"type":"approved"})"},
      {R"({"type":"approved","proof":null})", R"({"type":"approved"})"},
      {R"({"type":"pairChallenge"})", std::nullopt},
      {R"({"type":"pairChallenge","challenge":""})", std::nullopt},
      {R"({"type":"pairChallenge","challenge":["c"]})", std::nullopt},
      {R"({"type":"pairReveal"})", std::nullopt},
      {R"({"type":"pairOffer","pairID":"p","relayURL":"wss://r.example/v1"})", std::nullopt},
      {R"({"type":"pairOffer","commitment":"c","relayURL":"wss://r.example/v1"})", std::nullopt},
      // An absent or unusable relay URL takes the default.
      {R"({"type":"pairOffer","pairID":"p","commitment":"c"})",
       R"({"commitment":"c","pairID":"p","relayURL":")" + relay + R"(","type":"pairOffer"})"},
      {R"({"type":"pairOffer","pairID":"p","commitment":"c","relayURL":""})",
       R"({"commitment":"c","pairID":"p","relayURL":")" + relay + R"(","type":"pairOffer"})"},
      {R"({"type":"pairOffer","pairID":"p","commitment":"c","relayURL":1})",
       R"({"commitment":"c","pairID":"p","relayURL":")" + relay + R"(","type":"pairOffer"})"},
      // Only the seven type names, exactly.
      {R"({"type":"hello","protocol":1})", std::nullopt},
      {R"({"type":"pairAck","devicePublicKey":"k"})", std::nullopt},
      {R"({"type":"Denied"})", std::nullopt},
      {R"({"type":"denied "})", std::nullopt},
      {R"({"type":5})", std::nullopt},
      {R"({"type":null})", std::nullopt},
      {R"({"kind":"denied"})", std::nullopt},
      {R"([{"type":"denied"}])", std::nullopt},
      {R"("denied")", std::nullopt},
      {R"({"type":"denied")", std::nullopt},
      {"{\"type\":\"denied\",\"x\":\"\xFF\"}", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<PairingMessage> decoded = PairingMessage::decode(c.input);
    // ASSERT stops at the first mismatch in presence, because the lines below dereference
    // `c.encoded`. The first 80 bytes of input label a failure without printing the 4096-byte
    // cases whole.
    ASSERT_EQ(decoded.has_value(), c.encoded.has_value()) << c.input.substr(0, 80);
    if (!decoded) continue;
    EXPECT_EQ(decoded->encoded(), *c.encoded) << c.input.substr(0, 80);
    // Round trip: decoding the encoded text must give back an equal message, so encoding keeps
    // every field that decoding kept.
    EXPECT_EQ(PairingMessage::decode(decoded->encoded()), decoded) << c.input.substr(0, 80);
  }
}

TEST(PairingMessage, TypesEqualityAndHashing) {
  EXPECT_EQ(PairingMessage::types.size(), 7u);
  for (std::string_view type : PairingMessage::types) {
    // Every field any of the types requires is supplied, so each listed name must decode, and
    // type() must report the name it came from.
    const auto message = PairingMessage::decode(R"({"type":")" + std::string(type) +
                                                R"(","challenge":"c","pairID":"p","commitment":"c","macPublicKey":"k"})");
    ASSERT_TRUE(message) << type;
    EXPECT_EQ(message->type(), type);
  }
  // A PairProof with its first and third fields set. The next entry sets the second field instead,
  // so the set must keep them apart by which field holds a value, not only by the values.
  const PairingMessage proof{PairingMessage::PairProof{"p", std::nullopt, "c"}};
  const std::unordered_set<PairingMessage> distinct = {
      proof,
      PairingMessage{PairingMessage::PairProof{"p", "c", std::nullopt}},
      PairingMessage{PairingMessage::PairProof{}},
      PairingMessage{PairingMessage::Denied{}},
      PairingMessage{PairingMessage::ApprovalRequired{}},
      PairingMessage{PairingMessage::Approved{}},
      PairingMessage{PairingMessage::Approved{"p"}},
  };
  // Seven distinct entries: the three PairProof and two Approved messages differ only in their
  // optional fields, and each counts once.
  EXPECT_EQ(distinct.size(), 7u);
  // A freshly built copy of `proof` is found, so lookup compares contents.
  EXPECT_EQ(distinct.count(PairingMessage{PairingMessage::PairProof{"p", std::nullopt, "c"}}), 1u);
  // A message that has been encoded and decoded must hash like the original, as an unordered set
  // needs for equal values.
  EXPECT_EQ(std::hash<PairingMessage>{}(*PairingMessage::decode(proof.encoded())), std::hash<PairingMessage>{}(proof));
}

// The default must itself pass the relay URL validator, use the wss scheme and end in the /v1
// path.
TEST(PairingMessage, TheDefaultRelayIsOneAPhoneAccepts) {
  EXPECT_TRUE(PairingValidation::isValidRelayURL(DeviceApproval::defaultRelayURL));
  EXPECT_TRUE(DeviceApproval::defaultRelayURL.starts_with("wss://"));
  EXPECT_TRUE(DeviceApproval::defaultRelayURL.ends_with("/v1"));
}

}  // namespace
}  // namespace Kestrel::PairingMessageTests
