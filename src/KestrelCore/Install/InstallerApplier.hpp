#pragma once

#include <string_view>

#include "KestrelCore/Install/InstallPlan.hpp"
#include "KestrelCore/Install/TextLayer.hpp"

namespace Kestrel {

namespace InstallerApplier {

// Finishes a planner's plan against the files it read through `layer`: each
// modified file gets its own line endings and byte-order mark back, and its
// `before` becomes the exact text read. A plan that would damage a file,
// replace one the planner did not expect, or reach outside the root comes
// back blocked: nothing to write or run, a sentence for the host, and one
// note with the whole change as a diff to make by hand. Asks the base only
// about files the plan creates; never fails.
InstallPlan prepare(const InstallPlan& plan, std::string_view root, const TextLayer& layer);

}  // namespace InstallerApplier
}  // namespace Kestrel
