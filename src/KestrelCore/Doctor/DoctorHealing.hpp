#pragma once

#include <vector>

#include "KestrelCore/Doctor/DoctorFacts.hpp"
#include "KestrelCore/Doctor/HealNeed.hpp"

namespace Kestrel::DoctorHealing {

// The repairs one snapshot calls for, in repair order, each at most once;
// empty for healthy facts. When and whether each may run is the healer's.
std::vector<HealNeed> needs(const DoctorFacts& facts);

}  // namespace Kestrel::DoctorHealing
