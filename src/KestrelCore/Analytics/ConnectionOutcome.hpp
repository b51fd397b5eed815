#pragma once
// The end of a phone's connection in the few words analytics carries: why it
// ended, its error code and domain, whether it was unexpected, and the stage
// an attempt failed at. The words belong to the reason and stage
// vocabularies, so nothing the phone wrote leaves as it is.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace Kestrel::ConnectionOutcome {

struct Closed {
  std::string reason;
  std::optional<std::string> code;
  std::optional<std::string> domain;  // the kind word, as `domainName` takes it
  bool unexpected = false;

  bool operator==(const Closed&) const = default;
};

struct Progress {
  bool reachedReady = false;
  bool saidHello = false;
  bool askedForApproval = false;
  bool approved = false;

  bool operator==(const Progress&) const = default;
};

// The connection layer's close reason: "network failed: posix 61 …",
// "phone closed: 1001 going away", "closed by this mac: rate limit" and the
// like; any other text, or none, is a plain "closed".
Closed classify(std::optional<std::string_view> closeReason);
// "posix 61 …", "dns -65554", "tls -9806": the kind and the code as written;
// none for both unless the kind word is exactly one of the three and the code
// a whole number.
std::pair<std::optional<std::string>, std::optional<std::string>> osError(std::string_view text);
std::optional<std::string_view> domainName(std::optional<std::string_view> kind);
// None once the phone was approved.
std::optional<std::string_view> failedStage(const Progress& progress);

}  // namespace Kestrel::ConnectionOutcome
