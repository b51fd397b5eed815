/*
 * Turns any error into the domain, decimal code and message that a handled-error report takes. The
 * exception overload tries the project's error types by dynamic_cast in a fixed order and falls
 * back to the demangled type name. The exception_ptr overload rethrows to reach it, and every
 * overload ends in the three-text form.
 */
#include "KestrelCore/Analytics/AnalyticsError.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "KestrelCore/Agents/MCPConfigWriter.hpp"
#include "KestrelCore/Install/InstallerError.hpp"
#include "KestrelProtocol/Pairing/CryptoError.hpp"
#include "KestrelProtocol/Pairing/RelayError.hpp"
#include "KestrelProtocol/Support/CodingError.hpp"
#include "KestrelProtocol/Support/Files.hpp"

namespace Kestrel::AnalyticsError {

namespace {

// An enum case as its underlying number, used as the report's code.
template <class E>
std::int64_t describedCase(E value) {
  return static_cast<std::int64_t>(value);
}

// "std::out_of_range" as "std.out_of_range", in the dotted form of domains.
std::string describedTypeName(const std::type_info& type) {
  int status = 0;
  // The ABI call returns a buffer from malloc, which the unique_ptr frees; when demangling fails,
  // the raw name from type_info is used.
  const std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  std::string dotted;
  dotted.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Each "::" becomes one dot and the second colon is skipped: "a::b::c" gives "a.b.c". Colons
    // inside template arguments are turned into dots the same way.
    if (name.compare(i, 2, "::") == 0) {
      dotted += '.';
      ++i;
    } else {
      dotted += name[i];
    }
  }
  return dotted;
}

}  // namespace

Description describe(std::string_view domain, std::int64_t code, std::string_view message) {
  return {std::string(domain), std::to_string(code), std::string(message)};
}

Description describe(const std::error_code& error) {
  return describe(error.category().name(), error.value(), error.message());
}

Description describe(const std::exception& error) {
  // The code's own message: what() of a file system error also names paths.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return describe(system->code());
  // The casts are tried in this order, so a type matching more than one gets the first match's
  // description.
  if (const auto* file = dynamic_cast<const FileError*>(&error)) {
    return describe("KestrelProtocol.FileError", file->code(), file->what());
  }
  if (const auto* decoding = dynamic_cast<const DecodingError*>(&error)) {
    return describe("KestrelProtocol.DecodingError", describedCase(decoding->kind()), decoding->what());
  }
  // Encoding and crypto errors have no cases, so their code is 0.
  if (dynamic_cast<const EncodingError*>(&error)) return describe("KestrelProtocol.EncodingError", 0, error.what());
  if (const auto* relay = dynamic_cast<const RelayError*>(&error)) {
    return describe("KestrelProtocol.RelayError", describedCase(relay->kind()), relay->what());
  }
  if (dynamic_cast<const CryptoError*>(&error)) return describe("KestrelProtocol.CryptoError", 0, error.what());
  if (const auto* installer = dynamic_cast<const InstallerError*>(&error)) {
    // Installer errors give description(), not what(), as their message.
    return describe("KestrelCore.InstallerError", describedCase(installer->errorCase()), installer->description());
  }
  if (const auto* config = dynamic_cast<const MCPConfigWriter::ConfigError*>(&error)) {
    return describe("KestrelCore.MCPConfigWriter.ConfigError", describedCase(config->kind()), config->what());
  }
  return describe(describedTypeName(typeid(error)), 0, error.what());
}

Description describe(const std::exception_ptr& error) {
  // A null pointer is answered before rethrow_exception, which must not be given one.
  if (!error) return describe("unknown", 0, "unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    return describe(thrown);
  } catch (...) {
    return describe("unknown", 0, "unknown error");
  }
}

}  // namespace Kestrel::AnalyticsError
