#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

// One row of a health check, as the Doctor judges it and as it travels
// between the Mac and a phone-side helper.
struct DiagnosticCheck {
  // Only compared for equality: the cases have no order. A status text this
  // side does not know decodes as `skipped`, so a newer peer's row is shown
  // as not judged; fromRawValue<Status> stays exact and gives nothing.
  enum class Status { ok, warning, failing, skipped };

  std::string id;  // the row's identity
  std::string title;
  Status status = Status::ok;
  std::string detail;  // required, may be empty
  std::optional<std::string> fix;
  // Machine-readable, verb ":" target, such as "open-settings:accessibility".
  std::optional<std::string> action;

  KESTREL_RECORD(DiagnosticCheck)
};

template <>
struct EnumText<DiagnosticCheck::Status> {
  static constexpr std::string_view typeName = "Status";
  static constexpr std::array<std::string_view, 4> raw = {"ok", "warning", "failing", "skipped"};
  static constexpr DiagnosticCheck::Status fallback = DiagnosticCheck::Status::skipped;
};

}  // namespace Kestrel
