/*
 * Checks the JSON form of the attachment models. Most fields are strict, and a wrong type fails
 * with the path of the bad key down to an array index. A few fields fall back instead: a video's
 * kind and capture, ClipInfo's kind, and the clipInfo of Attachments. ImageData also decodes its
 * base64 text strictly and picks a file extension from its exact mime type.
 */
#include "KestrelProtocol/Model/Attachments.hpp"

#include "TestSupport/JSONTesting.hpp"

namespace Kestrel::AttachmentsTests {
namespace {

using namespace TestSupport;

// Only base64 is required. Mime, width and height take defaults and are still written.
TEST(ImageData, DefaultsAndStrictBase64) {
  const ImageData image = decode<ImageData>(R"({"base64":"iVBORw=="})");
  EXPECT_EQ(image.mime, "image/png");
  EXPECT_EQ(image.width, 0);
  EXPECT_EQ(image.height, 0);
  EXPECT_EQ(encodedKeys(image), (std::set<std::string>{"mime", "width", "height", "base64"}));
  EXPECT_EQ(decodeError<ImageData>(R"({"mime":"image/png"})").kind(), DecodingError::Kind::keyNotFound);

  // data() yields nullopt unless the text uses the standard alphabet, has a length that is a
  // multiple of four, and has padding only at the end with no whitespace. Empty text gives empty
  // bytes, not nullopt.
  const struct {
    const char* text;
    std::optional<std::string> bytes;
  } cases[] = {
      {"", std::string()},
      {"aGk=", std::string("hi")},
      {"aGkh", std::string("hi!")},
      {"AAE=", std::string("\x00\x01", 2)},
      {"aGk", std::nullopt},         // length not a multiple of four
      {"aG k=", std::nullopt},       // space
      {"aGk=\n", std::nullopt},      // line break
      {"aGk-", std::nullopt},        // URL alphabet
      {"a=Gk", std::nullopt},        // padding inside
      {"====", std::nullopt},
  };
  for (const auto& c : cases) {
    // The text is set directly, so data() is checked without decoding any JSON.
    ImageData data;
    data.base64 = c.text;
    EXPECT_EQ(data.data(), c.bytes) << c.text;
  }
}

// The mime is compared exactly, so different case, trailing space or an empty value all give
// "jpg".
TEST(ImageData, FileExtensionIsPngOnlyForExactlyImagePng) {
  const struct {
    const char* mime;
    const char* extension;
  } cases[] = {{"image/png", "png"}, {"image/jpeg", "jpg"}, {"IMAGE/PNG", "jpg"}, {"", "jpg"}, {"image/png ", "jpg"}};
  for (const auto& c : cases) {
    ImageData image;
    image.mime = c.mime;
    EXPECT_EQ(image.fileExtension(), c.extension) << c.mime;
  }
}

// Only the exact string "live" is live. Any other value, even a number, becomes rewind.
TEST(VideoData, KindAndCaptureAreLenient) {
  const struct {
    const char* kind;
    VideoData::Kind expected;
  } kinds[] = {{R"("live")", VideoData::Kind::live},
               {R"("LIVE")", VideoData::Kind::rewind},
               {R"("slow-motion")", VideoData::Kind::rewind},
               {R"(7)", VideoData::Kind::rewind},
               {R"("rewind")", VideoData::Kind::rewind}};
  for (const auto& k : kinds) {
    EXPECT_EQ(decode<VideoData>(std::string(R"({"base64":"","kind":)") + k.kind + "}").kind, k.expected) << k.kind;
  }
  // A capture of the wrong shape, or with a gap missing required keys, is dropped as a whole and
  // does not fail the clip.
  for (const char* capture : {R"("inApp")", "5", R"({"gaps":[{"startMs":1}]})"}) {
    const VideoData clip = decode<VideoData>(std::string(R"({"base64":"","capture":)") + capture + "}");
    EXPECT_FALSE(clip.capture.has_value()) << capture;
  }
  const VideoData clip = decode<VideoData>(R"({"base64":"AA=="})");
  EXPECT_EQ(clip.mime, "video/mp4");
  EXPECT_EQ(clip.durationMs, 0);
  // Capture and frameTimes are left out when unset.
  EXPECT_EQ(encodedKeys(clip), (std::set<std::string>{"mime", "durationMs", "base64", "kind"}));
  // The rest of a clip is strict.
  EXPECT_EQ(decodeError<VideoData>(R"({"base64":"","durationMs":"1"})").path(), "durationMs");
  EXPECT_EQ(decodeError<VideoData>(R"({"base64":"","frameTimes":[1,"2"]})").path(), "frameTimes[1]");

  // The full clip includes a negative number and an empty frameTimes list, so the round trip
  // checks that both survive.
  VideoData full{"video/mp4", 4000, "AAAA", VideoData::Kind::live, std::vector<std::int64_t>{},
                 -4000,       CaptureInfo{"mirror", "note", {CaptureGap{10, 20, "lost", Rect{0, 0, 5, 5}}}}};
  EXPECT_TRUE(encodedKeys(full).contains("frameTimes"));  // present and empty is written
  expectRoundTrip(full);
}

TEST(ClipInfo, EmptyObjectTakesEveryDefault) {
  const ClipInfo info = decode<ClipInfo>("{}");
  EXPECT_EQ(info.kind, VideoData::Kind::rewind);
  EXPECT_EQ(info.format, "frames");
  EXPECT_FALSE(info.startMs.has_value());
  // An absent startMs is left out, while frameTimes is written even when empty.
  EXPECT_EQ(compact(info), R"({"kind":"rewind","format":"frames","durationMs":0,"frameTimes":[]})");
  EXPECT_EQ(ClipInfo::macFormat, "mac");
  EXPECT_EQ(decode<ClipInfo>(R"({"kind":{"x":1}})").kind, VideoData::Kind::rewind);
}

TEST(CaptureInfo, DefaultsAndRequiredGapKeys) {
  const CaptureInfo info = decode<CaptureInfo>("{}");
  EXPECT_EQ(info.source, "inApp");
  EXPECT_EQ(compact(info), R"({"source":"inApp","gaps":[]})");
  // A gap with only startMs and endMs fails at that entry, so gaps need at least one more key. A
  // bare CaptureInfo does not drop this error the way a clip's capture does.
  EXPECT_EQ(decodeError<CaptureInfo>(R"({"gaps":[{"startMs":1,"endMs":2}]})").path(), "gaps[0]");
}

TEST(Attachments, OnlyClipInfoIsForgiving) {
  const Attachments empty = decode<Attachments>("{}");
  EXPECT_EQ(empty, Attachments{});
  EXPECT_EQ(compact(empty), R"({"frames":[]})");
  // A clipInfo of the wrong type becomes absent, while a wrong clip fails with the path "clip".
  EXPECT_FALSE(decode<Attachments>(R"({"clipInfo":5})").clipInfo.has_value());
  EXPECT_EQ(decodeError<Attachments>(R"({"clip":5})").path(), "clip");
  EXPECT_EQ(decodeError<Attachments>(R"({"frames":[{"t":1}]})").path(), "frames[0]");
  const Attachments frameDefaults = decode<Attachments>(R"({"frames":[{"image":{"base64":""}}]})");
  // A frame's t defaults to 0, but its image is required, as the failure at "frames[0]" shows.
  EXPECT_EQ(frameDefaults.frames.at(0).t, 0);

  Attachments full;
  full.screenshot = ImageData{"image/png", 10, 20, "AAAA"};
  full.clean = ImageData{"image/jpeg", 1, 1, ""};
  full.frames = {Frame{-100, ImageData{}}, Frame{0, ImageData{"image/jpeg", 2, 2, "AA=="}}};
  full.clip = VideoData{};
  // The full round trip covers a negative frame time, an image with empty base64, and the "mac"
  // clip format.
  full.clipInfo = ClipInfo{VideoData::Kind::live, "mac", 5, 100, {1, 2, 3}};
  expectRoundTrip(full);
}

}  // namespace
}  // namespace Kestrel::AttachmentsTests
