#pragma once
// Pictures and the clip captured with a ticket, carried inline as base64.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelProtocol/Model/Rect.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

struct ImageData {
  std::string mime = "image/png";
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string base64;

  // The bytes of `base64`, decoded strictly as standard base64 (padding
  // required, no white space or line breaks); absent when it is not.
  std::optional<std::string> data() const;
  // "png" for exactly "image/png", "jpg" for anything else.
  std::string_view fileExtension() const;

  KESTREL_RECORD(ImageData)
};

struct CaptureGap {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string reason;
  std::optional<Rect> frame;

  KESTREL_RECORD(CaptureGap)
};

struct CaptureInfo {
  std::string source = "inApp";
  std::optional<std::string> note;
  std::vector<CaptureGap> gaps;

  KESTREL_RECORD(CaptureInfo)
};

struct VideoData {
  enum class Kind { rewind, live };

  std::string mime = "video/mp4";
  std::int64_t durationMs = 0;
  std::string base64;
  Kind kind = Kind::rewind;
  std::optional<std::vector<std::int64_t>> frameTimes;
  std::optional<std::int64_t> startMs;
  std::optional<CaptureInfo> capture;

  KESTREL_RECORD(VideoData)
};

template <>
struct EnumText<VideoData::Kind> {
  static constexpr std::string_view typeName = "Kind";
  static constexpr std::array<std::string_view, 2> raw = {"rewind", "live"};
  // Only "live" names a live clip; every other text is a rewind.
  static constexpr VideoData::Kind fallback = VideoData::Kind::rewind;
};

struct Frame {
  std::int64_t t = 0;
  ImageData image;

  KESTREL_RECORD(Frame)
};

struct ClipInfo {
  // The format of a clip the Mac recorded itself.
  static constexpr std::string_view macFormat = "mac";

  VideoData::Kind kind = VideoData::Kind::rewind;
  std::string format = "frames";
  std::optional<std::int64_t> startMs;
  std::int64_t durationMs = 0;
  std::vector<std::int64_t> frameTimes;

  KESTREL_RECORD(ClipInfo)
};

struct Attachments {
  std::optional<ImageData> screenshot;
  std::optional<ImageData> clean;
  std::optional<ImageData> crop;
  std::vector<Frame> frames;
  std::optional<VideoData> clip;
  std::optional<ClipInfo> clipInfo;

  KESTREL_RECORD(Attachments)
};

}  // namespace Kestrel
