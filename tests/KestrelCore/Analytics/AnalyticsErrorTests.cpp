/*
 * Checks that AnalyticsError::describe reduces each error shape to a Description of domain, code
 * and message. Three entry points are exercised: a raw domain, code and text triple, a
 * std::error_code with its file-system wrapper, and a std::exception_ptr that carries whatever was
 * thrown. The table below pins the domain and numeric code for each of the project's own error
 * types, for a standard library exception, for a thrown non-exception value, and for a null
 * pointer.
 */
#include "KestrelCore/Analytics/AnalyticsError.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel::AnalyticsErrorTests {
namespace {

using AnalyticsError::Description;
using AnalyticsError::describe;

// Wraps a value in an exception_ptr, so every table row goes through the exception_ptr overload of
// describe rather than a typed overload.
template <class E>
std::exception_ptr thrown(E error) {
  return std::make_exception_ptr(std::move(error));
}

TEST(AnalyticsError, DescribesSystemAndOwnErrors) {
  const auto refused = std::make_error_code(std::errc::connection_refused);
  // The numeric code is handed in as an int and comes back as text, so -1001 becomes "-1001".
  EXPECT_EQ(describe("NSURLErrorDomain", -1001, "timed out"), (Description{"NSURLErrorDomain", "-1001", "timed out"}));
  // A std::errc code is in the generic category, so the domain is "generic" and the code is the
  // errno number written as text.
  EXPECT_EQ(describe(refused), (Description{"generic", std::to_string(ECONNREFUSED), refused.message()}));
  // A file system error's own text names its paths; its code's does not.
  const std::filesystem::filesystem_error fs("copy", "/Users/anna/secret", refused);
  EXPECT_EQ(describe(fs), describe(refused));

  const struct {
    std::exception_ptr error;
    Description expected;
  } cases[] = {
      {thrown(std::system_error(refused, "while connecting")), describe(refused)},
      {thrown(FileError("read", "/tmp/x", ENOENT)),
       {"KestrelProtocol.FileError", std::to_string(ENOENT), FileError("read", "/tmp/x", ENOENT).what()}},
      {thrown(DecodingError::keyNotFound("id")),
       {"KestrelProtocol.DecodingError", "2", DecodingError::keyNotFound("id").what()}},
      {thrown(RelayError::authenticationFailed()),
       {"KestrelProtocol.RelayError", "3", "The frame did not authenticate."}},
      {thrown(InstallerError::noAppTarget()),
       {"KestrelCore.InstallerError", "5", InstallerError::noAppTarget().description()}},
      {thrown(MCPConfigWriter::ConfigError(MCPConfigWriter::ConfigError::Kind::unreadable)),
       {"KestrelCore.MCPConfigWriter.ConfigError", "1",
        MCPConfigWriter::ConfigError(MCPConfigWriter::ConfigError::Kind::unreadable).what()}},
      {thrown(std::out_of_range("index 9")), {"std.out_of_range", "0", "index 9"}},
      {thrown(42), {"unknown", "0", "unknown error"}},
      {std::exception_ptr(), {"unknown", "0", "unknown error"}},
  };
  // The row index is streamed into the failure message, so a failing case names its row.
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(describe(cases[i].error), cases[i].expected) << i;
}

}  // namespace
}  // namespace Kestrel::AnalyticsErrorTests
