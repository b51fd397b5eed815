/*
 * Returns a source file's text only after two gates. A given root is refused when it would open
 * home, a folder holding home, or something under home's Library. The path then has to pass the
 * source path rule, and the resolved path it returns is read with the size cap. Text that is not
 * valid UTF-8 is dropped.
 */
#include "KestrelCore/TicketStore/SourceReader.hpp"

#include <filesystem>

#include "KestrelCore/TicketStore/SourcePathPolicy.hpp"
#include "KestrelProtocol/Support/Files.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel::SourceReader {
namespace {

namespace fs = std::filesystem;

// Whether `inner` is `outer` or lies inside it, component by component.
bool liesWithin(const fs::path& inner, const fs::path& outer) {
  // Walks outer's components in step with inner's; inner may have more, outer may not. For outer
  // "/Users" and inner "/Users/a/src", "/" and "Users" match and the result is true.
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return true;
}

}  // namespace

bool isTooBroadRoot(std::string_view root, std::string_view home) {
  // A root that names nothing counts as too broad, so read refuses instead of falling back to the
  // home rule.
  if (root.empty() || home.empty() || root.find('\0') != std::string_view::npos) return true;
  std::error_code error;
  // weakly_canonical follows the links on the part of the path that exists, so a link whose target
  // is home is still caught.
  const fs::path r = fs::weakly_canonical(fs::path(root), error);
  if (error) return true;
  const fs::path h = fs::weakly_canonical(fs::path(home), error);
  if (error) return true;
  // For home "/Users/a", the root "/Users" holds home and is refused, and so is
  // "/Users/a/Library/x". The root "/Users/a/proj" passes.
  return liesWithin(h, r) || liesWithin(r, h / "Library");
}

std::optional<std::string> read(std::string_view path, std::optional<std::string_view> root, std::string_view home) {
  // Only a given root is checked here; without one, the policy's home rule applies.
  if (root && isTooBroadRoot(*root, home)) return std::nullopt;
  const std::optional<std::string> resolved = SourcePathPolicy::resolvedReadablePath(path, root, home);
  if (!resolved) return std::nullopt;
  std::optional<std::string> text = Files::readRegular(*resolved, maxBytes, false);
  // Invalid UTF-8 gives the same empty result as a refused path.
  if (text && !UnicodeText::isValidUTF8(*text)) text.reset();
  return text;
}

}  // namespace Kestrel::SourceReader
