/*
 * Defines how one HTTP request is coded as a record, listing all thirteen fields in the order they
 * are declared.
 */
#include "KestrelProtocol/Model/NetworkRequest.hpp"

#include "KestrelProtocol/Internal/RecordCoding.hpp"

namespace Kestrel {

// Of these fields, only the two header maps are marked defaulted; the other fields that may be
// missing are std::optional.
KESTREL_DEFINE_RECORD(NetworkRequest, KESTREL_FIELD(id), KESTREL_FIELD(t), KESTREL_FIELD(method), KESTREL_FIELD(url),
                      KESTREL_FIELD(status), KESTREL_FIELD(durationMs), KESTREL_FIELD(requestHeaders).defaulted(),
                      KESTREL_FIELD(requestBody), KESTREL_FIELD(responseHeaders).defaulted(),
                      KESTREL_FIELD(responseBody), KESTREL_FIELD(mimeType), KESTREL_FIELD(error),
                      KESTREL_FIELD(bodyTruncated))

}  // namespace Kestrel
