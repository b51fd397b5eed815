/*
 * Keeps per message a buffer in partial_, the next expected index in chunksSeen_, and its place in
 * order_ for eviction; discard clears all three. receive checks the limits, then compares the
 * chunk's index with the expected one to append, re-acknowledge, report a gap or return the whole
 * message.
 */
#include "KestrelProtocol/Pairing/ChunkReassembler.hpp"

#include <algorithm>

namespace Kestrel {

ChunkReassembler::Result ChunkReassembler::receive(std::string_view messageId, std::int64_t index, std::int64_t count,
                                                   std::string_view data) {
  // A count below 1 could never complete, and would gather bytes forever.
  if (count > maxChunks || count < 1 || data.size() > maxChunkBytes) {
    // Dropping what was gathered makes the sender start again from index 0.
    discard(messageId);
    return Result{Result::Gap{0}};
  }
  auto found = partial_.find(messageId);
  const bool isNew = found == partial_.end();
  if (isNew) {
    while (partial_.size() >= maxPartial && !order_.empty()) discard(std::string(order_.front()));
  }
  const std::int64_t storedCount = isNew ? count : found->second.count;
  const auto seen = chunksSeen_.find(messageId);
  const std::int64_t expected = seen == chunksSeen_.end() ? 0 : seen->second;
  // A count that changes mid-message drops the message: chunks announced as 5, then as 6.
  if (count != storedCount) {
    discard(messageId);
    return Result{Result::Gap{0}};
  }
  // A repeat: acknowledging `expected` again tells the sender where to resume.
  if (index < expected) return Result{Result::Progress{expected}};
  if (index > expected) return Result{Result::Gap{expected}};

  // The last chunk needs no stored buffer; a one-chunk message (count 1, index 0) completes here
  // without entering partial_.
  if (index + 1 == count) {
    std::string whole;
    if (!isNew) whole = std::move(found->second.data);
    whole.append(data);
    discard(messageId);
    return Result{Result::Complete{std::move(whole), count}};
  }
  const std::int64_t nextIndex = index + 1;
  if (isNew) {
    order_.emplace_back(messageId);
    found = partial_.emplace(std::string(messageId), Partial{count, {}}).first;
  }
  found->second.data.append(data);
  chunksSeen_.insert_or_assign(std::string(messageId), nextIndex);
  // Acks only at multiples of 8: after index 7 nextIndex is 8 and is acknowledged, after index 6
  // it is 7 and is not.
  return Result{Result::Progress{nextIndex % ackEvery == 0 ? std::optional<std::int64_t>(nextIndex) : std::nullopt}};
}

void ChunkReassembler::discard(std::string_view messageId) {
  if (const auto found = partial_.find(messageId); found != partial_.end()) partial_.erase(found);
  if (const auto found = chunksSeen_.find(messageId); found != chunksSeen_.end()) chunksSeen_.erase(found);
  std::erase_if(order_, [&](const std::string& id) { return id == messageId; });
}

std::int64_t ChunkReassembler::received(std::string_view messageId) const {
  const auto found = chunksSeen_.find(messageId);
  return found == chunksSeen_.end() ? 0 : found->second;
}

}  // namespace Kestrel
