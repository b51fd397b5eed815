/*
 * Defines TextStyle equality over bom and endings, plus style detection. Detection strips a
 * leading UTF-8 mark, counts CR LF pairs, lone carriage returns and lone line feeds, and rewrites
 * the text only when every break is CR LF.
 */
#include "KestrelCore/Install/TextStyle.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

KESTREL_DEFINE_RECORD_EQUALITY(TextStyle, KESTREL_FIELD(bom), KESTREL_FIELD(endings))

std::pair<std::string, TextStyle> TextStyle::detect(std::string_view text) {
  constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
  TextStyle style;
  if (text.starts_with(byteOrderMark)) {
    style.bom = true;
    text.remove_prefix(byteOrderMark.size());
  }
  std::size_t loneFeeds = 0;
  std::size_t loneReturns = 0;
  std::size_t pairs = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') {
        ++pairs;
        // Skips the pair's line feed so it is not also counted as a lone one.
        ++i;
      } else {
        ++loneReturns;
      }
    } else if (text[i] == '\n') {
      ++loneFeeds;
    }
  }
  // No carriage return at all: the text is lf and is returned as it is.
  if (pairs == 0 && loneReturns == 0) return {std::string(text), style};
  // Pairs together with any lone line feed or lone carriage return make the text mixed, and it is
  // kept as read.
  if (loneFeeds > 0 || loneReturns > 0) {
    style.endings = Endings::mixed;
    return {std::string(text), style};
  }
  style.endings = Endings::crlf;
  std::string lineFeedText;
  // Each pair loses exactly one byte.
  lineFeedText.reserve(text.size() - pairs);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;  // every carriage return here begins a pair
    lineFeedText += text[i];
  }
  return {std::move(lineFeedText), style};
}

}  // namespace Kestrel
