#pragma once
// Any error as the three texts a handled-error report takes: a domain, a
// numeric code in decimal and a readable message. The report scrubs all
// three, so these may hold whatever the error says.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>

namespace Kestrel::AnalyticsError {

struct Description {
  std::string domain;
  std::string code;
  std::string message;

  bool operator==(const Description&) const = default;
};

// An error that already carries a domain, a code and a message.
Description describe(std::string_view domain, std::int64_t code, std::string_view message);
// The category's name, the value and the category's message for it.
Description describe(const std::error_code& error);
// A system error by its code; the project's own errors by their type (as
// "<layer>.<type>") and their case, or 0 for a type without cases; any other
// exception by its type's name, 0 and what it says.
Description describe(const std::exception& error);
// What the pointer holds, whatever was thrown; a null pointer or something
// that is no exception is an unknown error.
Description describe(const std::exception_ptr& error);

}  // namespace Kestrel::AnalyticsError
