/*
 * Tests how chunks are reassembled into messages, keyed by message id. `receive` takes the id,
 * index, total count and bytes, and returns one of three results: Progress, which may carry an
 * acknowledgement of the next expected index; Gap, naming the index expected; or Complete,
 * carrying the joined bytes and the count. A refused chunk drops its message's partial bytes. At
 * most four partial messages are held, and a new id evicts the oldest. `received` reports how many
 * chunks of a message have arrived, and `partialCount` reports how many messages are held.
 */
#include "KestrelProtocol/Pairing/ChunkReassembler.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Kestrel::ChunkReassemblerTests {
namespace {

using Result = ChunkReassembler::Result;

// A Progress with no acknowledgement is the usual answer to an accepted chunk.
Result progress(std::optional<std::int64_t> ack = std::nullopt) { return Result{Result::Progress{ack}}; }
Result gap(std::int64_t expected) { return Result{Result::Gap{expected}}; }
Result complete(std::string data, std::int64_t count) { return Result{Result::Complete{std::move(data), count}}; }

// Each piece is unique, for example "<7>", so a wrong order or a lost piece shows up in the joined
// bytes.
std::string piece(std::int64_t index) { return "<" + std::to_string(index) + ">"; }

TEST(ChunkReassembler, InOrderChunksWithAcknowledgementsDuplicatesAndGaps) {
  ChunkReassembler reassembler;
  std::string whole;
  for (std::int64_t i = 0; i < 8; ++i) {
    // An acknowledgement comes once every eight chunks: after index 7 it names 8, the next index
    // expected.
    EXPECT_EQ(reassembler.receive("m", i, 20, piece(i)), progress(i == 7 ? std::optional<std::int64_t>(8) : std::nullopt)) << i;
    whole += piece(i);
  }
  // A duplicate is harmless and names the index expected; a jump is a gap.
  EXPECT_EQ(reassembler.receive("m", 3, 20, "duplicate"), progress(8));
  // Index 10 while 8 is expected gives Gap(8), and the chunk is not stored, so `received` stays at
  // 8.
  EXPECT_EQ(reassembler.receive("m", 10, 20, "ahead"), gap(8));
  EXPECT_EQ(reassembler.received("m"), 8);
  for (std::int64_t i = 8; i < 19; ++i) {
    // The next acknowledgement is 16, after index 15. The last chunk, index 19, completes the
    // message instead of being acknowledged.
    EXPECT_EQ(reassembler.receive("m", i, 20, piece(i)), progress(i == 15 ? std::optional<std::int64_t>(16) : std::nullopt)) << i;
    whole += piece(i);
  }
  EXPECT_EQ(reassembler.receive("m", 19, 20, piece(19)), complete(whole + piece(19), 20));
  // Completion removes the message, so `received` for its id reads 0 again.
  EXPECT_EQ(reassembler.partialCount(), 0u);
  EXPECT_EQ(reassembler.received("m"), 0);

  EXPECT_EQ(reassembler.receive("one", 0, 1, "only"), complete("only", 1));
  EXPECT_EQ(reassembler.partialCount(), 0u);
}

TEST(ChunkReassembler, RefusedChunksDropTheirMessage) {
  const struct {
    const char* what;
    std::int64_t index, count;
    std::string data;
  } refused[] = {
      {"more than 128 chunks", 1, 129, "x"},
      {"a chunk above 256 KiB", 1, 5, std::string(ChunkReassembler::maxChunkBytes + 1, 'x')},
      {"another count", 1, 6, "x"},
      {"no chunks at all", 0, 0, "x"},
  };
  for (const auto& r : refused) {
    ChunkReassembler reassembler;
    ASSERT_EQ(reassembler.receive("m", 0, 5, "first"), progress());
    // Each refusal answers Gap(0) and discards the message, including its already accepted chunk
    // 0.
    EXPECT_EQ(reassembler.receive("m", r.index, r.count, r.data), gap(0)) << r.what;
    EXPECT_EQ(reassembler.partialCount(), 0u) << r.what;
    // Starting again, the message holds none of its old bytes.
    ASSERT_EQ(reassembler.receive("m", 0, 2, "a"), progress());
    EXPECT_EQ(reassembler.receive("m", 1, 2, "b"), complete("ab", 2)) << r.what;
  }

  ChunkReassembler reassembler;
  // A first chunk that is not index 0 is refused and creates no partial message.
  EXPECT_EQ(reassembler.receive("late", 1, 3, "x"), gap(0));
  EXPECT_EQ(reassembler.partialCount(), 0u);
  // A chunk of exactly maxChunkBytes is still accepted, so the limit is inclusive. Only the
  // result's variant index is compared, to avoid building a second string of that size.
  EXPECT_EQ(reassembler.receive("full", 0, 1, std::string(ChunkReassembler::maxChunkBytes, 'x')).value.index(), 2u);
}

TEST(ChunkReassembler, ANewMessageEvictsTheOldestOfFour) {
  ChunkReassembler reassembler;
  for (const char* id : {"a", "b", "c", "d"}) ASSERT_EQ(reassembler.receive(id, 0, 3, id), progress());
  // "e" is a fifth message, so the oldest, "a", is dropped to keep the count at four.
  EXPECT_EQ(reassembler.receive("e", 0, 3, "e"), progress());
  EXPECT_EQ(reassembler.partialCount(), 4u);
  EXPECT_EQ(reassembler.received("a"), 0);

  // A late chunk of the evicted message is a new message's stray chunk: it
  // too evicts the oldest before it is refused.
  EXPECT_EQ(reassembler.receive("a", 1, 3, "a"), gap(0));
  // Four held minus "b", the evicted one, leaves three, since the stray chunk is then refused and
  // adds nothing.
  EXPECT_EQ(reassembler.partialCount(), 3u);
  EXPECT_EQ(reassembler.received("b"), 0);

  // So does a single-chunk message that completes at once.
  ASSERT_EQ(reassembler.receive("f", 0, 3, "f"), progress());
  // A message of one chunk still evicts "c" on arrival, even though it is never held.
  EXPECT_EQ(reassembler.receive("single", 0, 1, "s"), complete("s", 1));
  EXPECT_EQ(reassembler.partialCount(), 3u);
  EXPECT_EQ(reassembler.received("c"), 0);
  // "d" survives with its one chunk, as do "e" and "f", until the explicit discard below.
  EXPECT_EQ(reassembler.received("d"), 1);

  reassembler.discard("d");
  EXPECT_EQ(reassembler.received("d"), 0);
  EXPECT_EQ(reassembler.partialCount(), 2u);
  EXPECT_EQ(reassembler.receive("e", 1, 3, "E"), progress());
  EXPECT_EQ(reassembler.receive("e", 2, 3, "!"), complete("eE!", 3));
}

}  // namespace
}  // namespace Kestrel::ChunkReassemblerTests
