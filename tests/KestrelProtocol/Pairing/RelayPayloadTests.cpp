#include "KestrelProtocol/Pairing/RelayPayload.hpp"

#include <gtest/gtest.h>

#include "PairingTesting.hpp"

namespace Kestrel::RelayPayloadTests {
namespace {

using namespace PairingTesting;
using Chunk = RelayPayload::Chunk;
using Message = RelayPayload::Message;

TEST(RelayPayload, EnvelopeBytes) {
  const struct {
    RelayPayload payload;
    const char* hex;
  } cases[] = {
      {{Chunk{"ab", 1, 3, "\xff"}}, "010261620000000100000003ff"},
      {{Chunk{"", 0, 1, ""}}, "01000000000000000001"},
      {{Message{""}}, "00"},
      {{Message{"{}"}}, "007b7d"},
      {{Chunk{"\xC3\xA9", 4294967294, 4294967295, "x"}}, "0102c3a9fffffffeffffffff78"},
  };
  for (const auto& c : cases) {
    const std::string bytes = c.payload.encoded();
    EXPECT_EQ(toHex(bytes), c.hex);
    EXPECT_EQ(RelayPayload::decode(bytes), c.payload) << c.hex;
  }
  // Out-of-range numbers are clamped into four bytes, never wrapped.
  EXPECT_EQ(toHex(RelayPayload{Chunk{"i", -1, std::int64_t{1} << 33, ""}}.encoded()), "01016900000000ffffffff");
}

TEST(RelayPayload, DecodeRefusesWhatEncodingNeverGives) {
  const char* refused[] = {
      "",                              // no kind byte
      "01",                            // no id length
      "010000000000000000",            // header one byte short
      "010000000000000000000000",      // count 0
      "01000000000300000003",          // index equal to count
      "01000000000400000003",          // index above count
      "0102c3280000000000000001",      // id that is not UTF-8
      "01056162000000000000000161",    // length byte beyond the rest
      "02",                            // unknown kind
      "ff00",
  };
  for (const char* hex : refused) {
    EXPECT_EQ(relayErrorOf([&] { RelayPayload::decode(fromHex(hex)); }), RelayError::malformed()) << hex;
  }
}

TEST(RelayPayload, LongIdsAreCutToWhatTheDecoderTakesBack) {
  const std::string ascii(300, 'a');
  const auto decoded = RelayPayload::decode(RelayPayload{Chunk{ascii, 0, 1, "d"}}.encoded());
  EXPECT_EQ(std::get<Chunk>(decoded.value).messageId, ascii.substr(0, 255));

  // A character across the 255th byte goes whole; a cut through it would
  // leave an id the decoder refuses.
  const std::string accented = std::string(254, 'a') + "\xC3\xA9" + "tail";
  const auto cut = RelayPayload::decode(RelayPayload{Chunk{accented, 0, 1, "d"}}.encoded());
  EXPECT_EQ(std::get<Chunk>(cut.value).messageId, std::string(254, 'a'));
  const std::string exact = std::string(253, 'a') + "\xC3\xA9";
  EXPECT_EQ(std::get<Chunk>(RelayPayload::decode(RelayPayload{Chunk{exact, 0, 1, ""}}.encoded()).value).messageId,
            exact);
}

TEST(RelayPayload, SplitsOnlyWhatExceedsOneChunk) {
  const std::string full(RelayPayload::chunkSize, 'x');
  EXPECT_EQ(RelayPayload::split("m", full, RelayPayload::chunkSize), std::vector<RelayPayload>{{Message{full}}});
  EXPECT_EQ(RelayPayload::split("m", full + "y", RelayPayload::chunkSize),
            (std::vector<RelayPayload>{{Chunk{"m", 0, 2, full}}, {Chunk{"m", 1, 2, "y"}}}));
  EXPECT_EQ(RelayPayload::split("m", "", RelayPayload::chunkSize), std::vector<RelayPayload>{{Message{""}}});
  EXPECT_EQ(RelayPayload::split("m", "abcdefg", 3),
            (std::vector<RelayPayload>{{Chunk{"m", 0, 3, "abc"}}, {Chunk{"m", 1, 3, "def"}}, {Chunk{"m", 2, 3, "g"}}}));
  // A chunk size below 1 counts as 1.
  for (std::int64_t size : {0, -4}) {
    EXPECT_EQ(RelayPayload::split("m", "ab", size),
              (std::vector<RelayPayload>{{Chunk{"m", 0, 2, "a"}}, {Chunk{"m", 1, 2, "b"}}}));
  }
}

}  // namespace
}  // namespace Kestrel::RelayPayloadTests
