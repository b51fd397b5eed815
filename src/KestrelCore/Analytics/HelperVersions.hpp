#pragma once
// The oldest helper version this Mac accepts per helper kind, and whether a
// reported version is older. Only major and minor count.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrel::HelperVersions {

using Minimums = std::map<std::string, std::string, std::less<>>;

// Built once, then only read.
const Minimums& minimum();
// "1.2.3-beta" and "1.2.3+45" give 1, 2, 3; empty dot pieces are skipped;
// any piece that is not plain digits gives none.
std::optional<std::vector<std::int64_t>> parse(std::string_view version);
// False for an unknown kind, a text that does not parse, or a minimum of one
// number (which names no minor version to compare).
bool isOutdated(std::string_view kind, std::string_view version, const Minimums& minimums);

}  // namespace Kestrel::HelperVersions
