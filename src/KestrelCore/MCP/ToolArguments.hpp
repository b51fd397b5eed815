#pragma once
// A tool's arguments as the agent sent them. An argument counts only when it
// has the JSON type the tool expects; any other value counts as absent, so the
// tool's default applies. The bounds and choices the catalogue lists are
// advice to the agent and are not checked here.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrel::ToolArguments {

std::optional<std::string> string(const nlohmann::json& arguments, std::string_view key);
// A number with an integral value that fits 64 signed bits.
std::optional<std::int64_t> integer(const nlohmann::json& arguments, std::string_view key);
std::optional<bool> boolean(const nlohmann::json& arguments, std::string_view key);
// Any JSON number, integral or not.
std::optional<double> number(const nlohmann::json& arguments, std::string_view key);

// The text itself, untrimmed, when trimming white space and line ends leaves
// something; none otherwise.
std::optional<std::string> nonBlank(const std::optional<std::string>& text);

}  // namespace Kestrel::ToolArguments
