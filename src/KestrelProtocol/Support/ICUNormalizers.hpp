#pragma once
// ICU's normalizers, fetched once: ICU owns them for the life of the
// process. Each throws std::runtime_error when ICU has no data for it.

#include <unicode/normalizer2.h>

namespace Kestrel::ICUNormalizers {

const icu::Normalizer2& nfc();
const icu::Normalizer2& nfd();
const icu::Normalizer2& nfkc();

}  // namespace Kestrel::ICUNormalizers
