// An install footprint as the host hands it back after a removal, and the
// package files its settling compares: the text saved before the install
// and the one a package manager left, split at the first NUL byte.

#include "FuzzTarget.hpp"
#include "KestrelCore/Install/InstallFootprint.hpp"
#include "RecordRoundTrip.hpp"

KESTREL_FUZZ_TARGET(InstallFootprint) {
  using namespace Kestrel;
  Fuzz::roundTrip<InstallFootprint>(data);

  const std::size_t split = data.find('\0');
  if (split == std::string_view::npos) return;
  const std::string_view original = data.substr(0, split);
  const std::string_view current = data.substr(split + 1);
  const std::optional<std::string> restored = InstallFootprint::formatRestored(original, current);
  if (restored && (*restored != original || original == current)) Fuzz::fail("restored something but the original");
  if (restored != InstallFootprint::formatRestored(original, current)) Fuzz::fail("not the same answer twice");
  if (InstallFootprint::formatRestored(current, original).has_value() != restored.has_value())
    Fuzz::fail("equal values depend on which side is the original");
}
