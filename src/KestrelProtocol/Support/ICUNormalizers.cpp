/*
 * Hands out ICU's NFC, NFD and NFKC normalizers, each fetched on its first call into a
 * function-local static; when that fetch throws, the static stays unset and the next call tries
 * again.
 */
#include "KestrelProtocol/Support/ICUNormalizers.hpp"

#include <stdexcept>

namespace Kestrel::ICUNormalizers {
namespace {

// Turns ICU's status-code getter into a reference, throwing `missing` when the status fails or no
// instance comes back.
const icu::Normalizer2& fetched(const icu::Normalizer2* (*get)(UErrorCode&), const char* missing) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* normalizer = get(status);
  if (U_FAILURE(status) || normalizer == nullptr) throw std::runtime_error(missing);
  return *normalizer;
}

}  // namespace

const icu::Normalizer2& nfc() {
  static const icu::Normalizer2& instance = fetched(&icu::Normalizer2::getNFCInstance, "ICU has no NFC data");
  return instance;
}

const icu::Normalizer2& nfd() {
  static const icu::Normalizer2& instance = fetched(&icu::Normalizer2::getNFDInstance, "ICU has no NFD data");
  return instance;
}

const icu::Normalizer2& nfkc() {
  static const icu::Normalizer2& instance = fetched(&icu::Normalizer2::getNFKCInstance, "ICU has no NFKC data");
  return instance;
}

}  // namespace Kestrel::ICUNormalizers
