#include "KestrelProtocol/Pairing/ChunkSender.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrel::ChunkSenderTests {
namespace {

// The indexes `next` hands out until it gives none.
std::vector<std::int64_t> drain(ChunkSender& sender) {
  std::vector<std::int64_t> indexes;
  while (const RelayPayload* payload = sender.next()) indexes.push_back(std::get<RelayPayload::Chunk>(payload->value).index);
  return indexes;
}

std::vector<std::int64_t> range(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (std::int64_t i = from; i <= to; ++i) out.push_back(i);
  return out;
}

TEST(ChunkSender, WindowAcknowledgementsAndRewinds) {
  ChunkSender sender("m", std::string(40, 'x'), 1);
  ASSERT_EQ(sender.count(), 40);
  EXPECT_EQ(drain(sender), range(0, 15));

  // An acknowledgement below the cursor rewinds to it.
  sender.ack(8);
  EXPECT_EQ(sender.acked, 8);
  EXPECT_EQ(drain(sender), range(8, 23));
  // At or above the cursor it only raises `acked`.
  sender.ack(24);
  EXPECT_EQ(sender.cursor, 24);
  EXPECT_EQ(drain(sender), range(24, 39));
  // Stale and excessive acknowledgements are clamped and never lower `acked`.
  sender.ack(3);
  EXPECT_EQ(sender.acked, 24);
  EXPECT_FALSE(sender.isComplete());
  sender.ack(50);
  EXPECT_EQ(sender.acked, 40);
  EXPECT_TRUE(sender.isComplete());
}

TEST(ChunkSender, ALostConnectionResendsFromTheLastAcknowledgement) {
  ChunkSender sender("m", std::string(40, 'x'), 1);
  drain(sender);
  sender.ack(16);
  sender.window = 5;
  EXPECT_EQ(drain(sender), range(16, 20));
  sender.connectionLost();
  EXPECT_EQ(drain(sender), range(16, 20));
}

TEST(ChunkSender, AWholeMessageCountsAsSentAtOnce) {
  ChunkSender whole("m", "{}", RelayPayload::chunkSize);
  EXPECT_EQ(whole.count(), 1);
  whole.markWholeSent();
  EXPECT_EQ(whole.acked, 1);
  EXPECT_EQ(whole.next(), nullptr);
  EXPECT_TRUE(whole.isComplete());

  ChunkSender chunked("m", "abc", 2);
  chunked.markWholeSent();
  EXPECT_EQ(chunked.acked, 0);
  EXPECT_EQ(chunked.cursor, 0);
}

}  // namespace
}  // namespace Kestrel::ChunkSenderTests
