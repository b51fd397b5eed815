/*
 * Tests the one-line log summary of a ticket and the helpers it relies on. make() estimates
 * decoded byte counts for the screenshot, crop, frames and clip from their base64 lengths. line()
 * joins those counts with the id, review flag, mode and mark count. bytes() renders a byte count,
 * and lastSeenText() turns the gap between two Dates into a coarse age.
 */
#include "KestrelCore/TicketStore/TicketLogSummary.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrel::TicketLogSummaryTests {
namespace {

TEST(TicketLogSummary, EstimatesSizesAndWritesOneLine) {
  Ticket ticket;
  ticket.id = "20250301-101500-7KQ2";
  ticket.mode = CaptureMode::exact;
  ticket.marks.resize(2);
  // The screenshot's 319488 base64 characters estimate 319488 × 3 / 4 = 239616 bytes and the
  // 5-character crop estimates 3, so the total is 239619. line() shows that as 239619 / 1024,
  // rounded down to 234 KB.
  ticket.attachments.screenshot = ImageData{"image/png", 1, 1, std::string(319488, 'A')};
  ticket.attachments.crop = ImageData{"image/png", 1, 1, std::string(5, 'A')};
  TicketLogSummary summary = TicketLogSummary::make(ticket);
  EXPECT_EQ(summary.imageBytes, 239616 + 3);
  EXPECT_EQ(summary.line(),
            "id=20250301-101500-7KQ2 pendingReview=false mode=exact marks=2 clip=none frames=0 (0 B) images=234 KB");

  ticket.attachments.frames = {Frame{0, ImageData{"image/jpeg", 1, 1, "AAAAA"}},
                               Frame{1, ImageData{"image/jpeg", 1, 1, "AAAAAA"}}};
  ticket.attachments.clip = VideoData{};
  ticket.attachments.clip->durationMs = 4200;
  // The clip's 1,110,000 characters estimate 832500 bytes, which line() shows as 812 KB because
  // the division by 1024 rounds down.
  ticket.attachments.clip->base64 = std::string(1'110'000, 'A');
  ticket.pendingReview = true;
  ticket.mode = CaptureMode::quick;
  summary = TicketLogSummary::make(ticket);
  EXPECT_EQ(summary.frameBytes, 7);  // 3 + 4: each frame on its own
  EXPECT_EQ(summary.clipBytes, 832500);
  EXPECT_EQ(summary.line(), "id=20250301-101500-7KQ2 pendingReview=true mode=quick marks=2 clip=4200 ms (812 KB) "
                            "frames=2 (7 B) images=234 KB");

  // With no clip but clip info in the mac format, the clip field reports that duration instead of
  // none, while the frames format leaves a plain clip=none.
  ticket.attachments.clip.reset();
  ticket.attachments.clipInfo = ClipInfo{};
  ticket.attachments.clipInfo->format = "mac";
  ticket.attachments.clipInfo->durationMs = 3000;
  summary = TicketLogSummary::make(ticket);
  EXPECT_EQ(summary.macClipMs, 3000);
  EXPECT_NE(summary.line().find(" clip=none, the Mac supplies 3000 ms frames="), std::string::npos);
  ticket.attachments.clipInfo->format = "frames";
  EXPECT_NE(TicketLogSummary::make(ticket).line().find(" clip=none frames="), std::string::npos);
}

TEST(TicketLogSummary, Bytes) {
  const struct {
    std::int64_t count;
    const char* text;
  } cases[] = {{0, "0 B"},       {1023, "1023 B"},     {1024, "1 KB"}, {2047, "1 KB"},
               {5242880, "5120 KB"}, {-5, "-5 B"}, {INT64_MAX, "9007199254740991 KB"}};
  // Counts under 1024 print in bytes, including negative ones. Larger counts print as whole
  // kilobytes rounded down, so 2047 gives 1 KB and INT64_MAX gives 9007199254740991 KB.
  for (const auto& c : cases) EXPECT_EQ(TicketLogSummary::bytes(c.count), c.text) << c.count;
}

TEST(TicketLogSummary, LastSeenText) {
  const Date now = Date::fromSecondsSince1970(1741064767);
  // Builds a Date that many seconds before now, so negative seconds lie in the future.
  const auto ago = [&](double seconds) { return lastSeenText(Date::fromSecondsSince1970(1741064767 - seconds), now); };
  const struct {
    double seconds;
    const char* text;
  } cases[] = {
      {4.9, "just now"},     {5, "5 s ago"},         {59.9, "59 s ago"},     {60, "1 min ago"},
      {3599, "59 min ago"},  {3600, "1 h ago"},      {86399, "23 h ago"},    {86400, "yesterday"},
      {172799, "yesterday"}, {172800, "2 days ago"}, {-10, "just now"},      {864000, "10 days ago"},
  };
  // Under 5 s reads just now. Then come whole seconds, minutes and hours rounded down, and one to
  // two days reads yesterday. From two days on it counts whole days, and any future time reads
  // just now.
  for (const auto& c : cases) EXPECT_EQ(ago(c.seconds), c.text) << c.seconds;
  // Dates at the ends of what a Date holds neither overflow nor convert out of range.
  EXPECT_EQ(lastSeenText(Date::fromMicroseconds(INT64_MIN), Date::fromMicroseconds(INT64_MAX)), "213503982 days ago");
  // Above, 2^64 microseconds divided by 86400000000 per day gives 213503982 whole days; here the
  // pair is reversed, so the earlier Date lies in the future and reads just now.
  EXPECT_EQ(lastSeenText(Date::fromMicroseconds(INT64_MAX), Date::fromMicroseconds(INT64_MIN)), "just now");
}

}  // namespace
}  // namespace Kestrel::TicketLogSummaryTests
