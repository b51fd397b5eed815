/*
 * Turns the property table into lookups: a constant array of kinds indexed by case number, a list
 * of every case, a map from wire name to case, and the fixed subset of context properties. Each
 * lookup relies on the enum's cases running 0, 1, 2… in table order, so the kinds array, the wire
 * texts and allProperties line up position by position. Word sets stay as function pointers until
 * a kind's vocabulary() is called, so none is built here.
 */
#include "KestrelCore/Analytics/AnalyticsProperty.hpp"

#include <algorithm>
#include <unordered_map>

namespace Kestrel {

namespace {

// The kind spellings of the property table, over the vocabulary's sets.
namespace PropertyKindSpelling {
using namespace AnalyticsVocabulary;
using Case = AnalyticsPropertyKind::Case;
using SetOf = const AnalyticsWordSet& (*)();
// Spelled inside this namespace so that the table's third column, such as token(archs), finds
// these helpers and, through the using-directive, the vocabulary's set functions.
constexpr AnalyticsPropertyKind count(std::int64_t maximum) { return {Case::count, maximum, nullptr}; }
constexpr AnalyticsPropertyKind token(SetOf set) { return {Case::token, 0, set}; }
constexpr AnalyticsPropertyKind tokens(SetOf set, std::int64_t maximum) { return {Case::tokens, maximum, set}; }
constexpr AnalyticsPropertyKind lines(std::int64_t maximum) { return {Case::lines, maximum, nullptr}; }
constexpr AnalyticsPropertyKind flag() { return {Case::flag}; }
constexpr AnalyticsPropertyKind version() { return {Case::version}; }
constexpr AnalyticsPropertyKind errorCode() { return {Case::errorCode}; }
constexpr AnalyticsPropertyKind errorDomain() { return {Case::errorDomain}; }
constexpr AnalyticsPropertyKind message() { return {Case::message}; }

#define KESTREL_ANALYTICS_PROPERTY_KIND(name, wire, kind) kind,
// One entry per table row in order, so index i holds the kind of case i.
constexpr AnalyticsPropertyKind propertyKinds[] = {KESTREL_ANALYTICS_PROPERTIES(KESTREL_ANALYTICS_PROPERTY_KIND)};
#undef KESTREL_ANALYTICS_PROPERTY_KIND
}  // namespace PropertyKindSpelling

constexpr std::array<AnalyticsProperty, 7> contextPropertyList = {
    AnalyticsProperty::appVersion, AnalyticsProperty::appBuild,      AnalyticsProperty::osVersion,
    AnalyticsProperty::arch,       AnalyticsProperty::helperKindsSeen, AnalyticsProperty::quiboInternal,
    AnalyticsProperty::buildKind};

// Casting 0…N-1 yields every case only because the enum has no explicit values; N is the number of
// wire texts.
constexpr auto allProperties = [] {
  std::array<AnalyticsProperty, rawTexts<AnalyticsProperty>().size()> cases{};
  for (std::size_t i = 0; i < cases.size(); ++i) cases[i] = static_cast<AnalyticsProperty>(i);
  return cases;
}();

}  // namespace

namespace AnalyticsProperties {

std::optional<AnalyticsProperty> fromWireName(std::string_view wire) {
  // Built once, on the first call; emplace does not overwrite, so if two rows shared a wire name
  // the earlier case would win.
  static const auto byWire = [] {
    std::unordered_map<std::string_view, AnalyticsProperty> map;
    for (const auto property : allProperties) map.emplace(rawValue(property), property);
    return map;
  }();
  const auto found = byWire.find(wire);
  if (found == byWire.end()) return std::nullopt;
  return found->second;
}

// No range check: `property` must be a declared case, or the index runs past the array.
const AnalyticsPropertyKind& kind(AnalyticsProperty property) {
  return PropertyKindSpelling::propertyKinds[static_cast<std::size_t>(property)];
}

std::span<const AnalyticsProperty> contextProperties() { return contextPropertyList; }

// A linear search over the seven context properties.
bool isContextProperty(AnalyticsProperty property) {
  return std::find(contextPropertyList.begin(), contextPropertyList.end(), property) != contextPropertyList.end();
}

std::span<const AnalyticsProperty> allCases() { return allProperties; }

}  // namespace AnalyticsProperties

}  // namespace Kestrel
