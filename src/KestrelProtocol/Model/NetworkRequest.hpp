#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One HTTP request the app made; `t` is milliseconds from the capture.
struct NetworkRequest {
  std::string id;
  std::int64_t t = 0;
  std::string method;
  std::string url;
  std::optional<std::int64_t> status;
  std::optional<std::int64_t> durationMs;
  TextMap requestHeaders;
  std::optional<std::string> requestBody;
  TextMap responseHeaders;
  std::optional<std::string> responseBody;
  std::optional<std::string> mimeType;
  std::optional<std::string> error;
  std::optional<bool> bodyTruncated;

  // An error, or else a status of 400 or more; no status and no error has
  // not failed.
  bool failed() const { return error.has_value() || (status.has_value() && *status >= 400); }

  KESTREL_RECORD(NetworkRequest)
};

}  // namespace Kestrel
