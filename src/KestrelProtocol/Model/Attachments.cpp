/*
 * Declares the coding of the attachment records and defines ImageData's two helpers. Every field
 * marked defaulted is a non-optional member with an initializer or an empty container in the
 * header. The lenient marks sit on the clip kind, the capture notes and the clip info. Those are
 * the values a newer capture side may send in forms this build cannot read.
 */
#include "KestrelProtocol/Model/Attachments.hpp"

#include "KestrelProtocol/Support/Base64.hpp"
#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD(ImageData, KESTREL_FIELD(mime).defaulted(), KESTREL_FIELD(width).defaulted(),
                      KESTREL_FIELD(height).defaulted(), KESTREL_FIELD(base64))

KESTREL_DEFINE_RECORD(CaptureGap, KESTREL_FIELD(startMs), KESTREL_FIELD(endMs), KESTREL_FIELD(reason),
                      KESTREL_FIELD(frame))

KESTREL_DEFINE_RECORD(CaptureInfo, KESTREL_FIELD(source).defaulted(), KESTREL_FIELD(note),
                      KESTREL_FIELD(gaps).defaulted())

// Clips from newer capture sides may carry kinds or capture notes this build
// cannot read; they must not cost the developer the whole ticket.
KESTREL_DEFINE_RECORD(VideoData, KESTREL_FIELD(mime).defaulted(), KESTREL_FIELD(durationMs).defaulted(),
                      KESTREL_FIELD(base64), KESTREL_FIELD(kind).lenient(), KESTREL_FIELD(frameTimes),
                      KESTREL_FIELD(startMs), KESTREL_FIELD(capture).lenient())

KESTREL_DEFINE_RECORD(Frame, KESTREL_FIELD(t).defaulted(), KESTREL_FIELD(image))

KESTREL_DEFINE_RECORD(ClipInfo, KESTREL_FIELD(kind).lenient(), KESTREL_FIELD(format).defaulted(),
                      KESTREL_FIELD(startMs), KESTREL_FIELD(durationMs).defaulted(),
                      KESTREL_FIELD(frameTimes).defaulted())

KESTREL_DEFINE_RECORD(Attachments, KESTREL_FIELD(screenshot), KESTREL_FIELD(clean), KESTREL_FIELD(crop),
                      KESTREL_FIELD(frames).defaulted(), KESTREL_FIELD(clip), KESTREL_FIELD(clipInfo).lenient())

std::optional<std::string> ImageData::data() const { return Base64::decodeStrict(base64); }

// The comparison is exact and case-sensitive, so "IMAGE/PNG", or "image/png" with parameters after
// it, also gets "jpg".
std::string_view ImageData::fileExtension() const { return mime == "image/png" ? "png" : "jpg"; }

}  // namespace Kestrel
