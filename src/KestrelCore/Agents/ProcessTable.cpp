#include "KestrelCore/Agents/ProcessTable.hpp"

#include "KestrelCore/Agents/ListingFields.hpp"
#include "KestrelCore/Agents/SessionPaths.hpp"
#include "KestrelProtocol/Support/PathText.hpp"

namespace Kestrel::ProcessTable {
namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::vector<ProcessRow> parse(std::string_view listing) {
  std::vector<ProcessRow> rows;
  ListingFields::forEachLine(listing, [&](std::string_view line) {
    std::string_view fields[4];
    if (ListingFields::split(line, fields, 4) < 4) return;
    const auto pid = ListingFields::decimal(fields[0]);
    const auto ppid = ListingFields::decimal(fields[1]);
    if (!pid || !ppid) return;
    std::optional<std::string> tty;
    if (fields[2] != "??" && fields[2] != "?" && fields[2] != "-") tty.emplace(fields[2]);
    const std::string_view path = trimmedSpacesAndTabs(fields[3]);
    rows.push_back(ProcessRow{*pid, *ppid, std::move(tty), std::string(PathText::lastComponent(path)),
                              std::string(path)});
  });
  return rows;
}

std::map<std::int64_t, std::string> parseArgs(std::string_view listing) {
  std::map<std::int64_t, std::string> args;
  ListingFields::forEachLine(listing, [&](std::string_view line) {
    std::string_view fields[2];
    if (ListingFields::split(line, fields, 2) < 2) return;
    if (const auto pid = ListingFields::decimal(fields[0])) args.insert_or_assign(*pid, std::string(fields[1]));
  });
  return args;
}

}  // namespace Kestrel::ProcessTable
