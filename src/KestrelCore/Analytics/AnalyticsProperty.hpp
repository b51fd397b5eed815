/*
 * Declares the closed set of analytics properties from one X-macro table whose rows give the case,
 * the wire name sent to the sink and the kind of value allowed. The table is expanded into the
 * enum here, into EnumText's wire texts, and into the kinds array in the .cpp, so a row's position
 * is its index in all three. A case name and its wire name can differ: place is sent as "where"
 * and ageFirstSeconds as "age_first_s". Kinds name their word sets by function, which keeps every
 * row a compile-time constant. Several properties share one set: mode and capture_mode both use
 * modes, and source_kind and source_kinds both use sourceKinds.
 */
#pragma once
// The closed list of property names analytics events may carry, each with the
// kind of value it admits. The guard cleans every value by its property's kind
// before anything reaches the sink.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "KestrelCore/Analytics/AnalyticsVocabulary.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// What a property's value may be. `maximum` holds for count, tokens and
// lines; `vocabulary` for token and tokens.
struct AnalyticsPropertyKind {
  // Only count, tokens and lines read maximum, and only token and tokens read the set; the other
  // cases carry neither, so their cleaning rests on the case alone. For example, displays is
  // count(16), helper_kinds_seen is tokens(helperKinds, 6) and breadcrumbs is lines(50).
  enum class Case { count, token, tokens, lines, flag, version, errorCode, errorDomain, message };
  Case kind;
  // Zero for kinds that do not read it.
  std::int64_t maximum = 0;
  // Holds a function rather than a set pointer so that the kinds array can be constexpr while the
  // set itself is built only when first asked for; null for kinds without words.
  const AnalyticsWordSet& (*vocabularySet)() = nullptr;

  // The shared set of a token or tokens kind, built on first use.
  const AnalyticsWordSet* vocabulary() const { return vocabularySet ? &vocabularySet() : nullptr; }
};

// Every property in declaration order: X(case, wire name, kind).
#define KESTREL_ANALYTICS_PROPERTIES(X) \
  X(appVersion, "app_version", version()) \
  X(appBuild, "app_build", version()) \
  X(osVersion, "os_version", version()) \
  X(arch, "arch", token(archs)) \
  X(helperKindsSeen, "helper_kinds_seen", tokens(helperKinds, 6)) \
  X(quiboInternal, "quibo_internal", flag()) \
  X(buildKind, "build_kind", token(buildKinds)) \
  X(trigger, "trigger", token(triggers)) \
  X(launchKind, "launch_kind", token(launchKinds)) \
  X(previousExit, "previous_exit", token(exits)) \
  X(reason, "reason", token(reasons)) \
  X(step, "step", token(steps)) \
  X(permission, "permission", token(permissions)) \
  X(context, "context", token(contexts)) \
  X(result, "result", token(results)) \
  X(agent, "agent", token(agents)) \
  X(helperKind, "helper_kind", token(helperKinds)) \
  X(route, "route", token(routes)) \
  X(stage, "stage", token(stages)) \
  X(osName, "os_name", token(osNames)) \
  X(captureSource, "capture_source", token(captureSources)) \
  X(pairing, "pairing", token(pairings)) \
  X(mode, "mode", token(modes)) \
  X(captureMode, "capture_mode", token(modes)) \
  X(origin, "origin", token(origins)) \
  X(platform, "platform", token(platforms)) \
  X(contextKind, "context_kind", token(contextKinds)) \
  X(noteSource, "note_source", token(noteSources)) \
  X(destination, "destination", token(destinations)) \
  X(how, "how", token(how)) \
  X(delivery, "delivery", token(deliveries)) \
  X(status, "status", token(statuses)) \
  X(sourceKind, "source_kind", token(sourceKinds)) \
  X(sourceKinds, "source_kinds", tokens(sourceKinds, 8)) \
  X(window, "window", token(windows)) \
  X(tab, "tab", token(tabs)) \
  X(action, "action", token(actions)) \
  X(setting, "setting", token(settings)) \
  X(value, "value", token(values)) \
  X(tool, "tool", token(tools)) \
  X(client, "client", token(mcpClients)) \
  X(command, "command", token(commands)) \
  X(place, "where", token(wheres)) \
  X(voiceRoute, "voice_route", token(voiceRoutes)) \
  X(problem, "problem", token(problems)) \
  X(voiceReason, "voice_reason", token(voiceReasons)) \
  X(scope, "scope", token(scopes)) \
  X(state, "state", token(states)) \
  X(diagnosticKind, "diagnostic_kind", token(diagnosticKinds)) \
  X(area, "area", token(areas)) \
  X(projectKind, "project_kind", token(projectKinds)) \
  X(projectSource, "project_source", token(projectSources)) \
  X(installPlatform, "install_platform", token(installPlatforms)) \
  X(installNote, "install_note", token(installNotes)) \
  X(checkId, "check_id", token(checkIds)) \
  X(uptimeBucket, "uptime_bucket", token(durationBuckets)) \
  X(stepsBucket, "steps_bucket", token(countBuckets)) \
  X(installer, "installer", token(installers)) \
  X(repair, "repair", token(repairs)) \
  X(cause, "cause", token(causes)) \
  X(source, "source", token(sourceWords)) \
  X(edge, "edge", token(dockEdges)) \
  X(setupStep, "setup_step", token(setupSteps)) \
  X(checkStep, "check_step", token(checkSteps)) \
  X(appMatch, "app_match", token(appMatches)) \
  X(versionTo, "version_to", version()) \
  X(previousVersion, "previous_version", version()) \
  X(sdkVersion, "sdk_version", version()) \
  X(minVersion, "min_version", version()) \
  X(displays, "displays", count(16)) \
  X(seconds, "seconds", count(3600)) \
  X(marksCount, "marks_count", count(100)) \
  X(clips, "clips", count(1000)) \
  X(sources, "sources", count(1000)) \
  X(devices, "devices", count(1000)) \
  X(candidates, "candidates", count(10000)) \
  X(checks, "checks", count(1000)) \
  X(failing, "failing", count(1000)) \
  X(warnings, "warnings", count(1000)) \
  X(grantedCount, "granted_count", count(1000)) \
  X(skippedCount, "skipped_count", count(1000)) \
  X(agentsConnectedCount, "agents_connected_count", count(1000)) \
  X(buildMs, "build_ms", count(86400000)) \
  X(prepareMs, "prepare_ms", count(86400000)) \
  X(destinationsMs, "destinations_ms", count(86400000)) \
  X(deliverMs, "deliver_ms", count(86400000)) \
  X(totalMs, "total_ms", count(86400000)) \
  X(relaunches, "relaunches", count(1000)) \
  X(count, "count", count(100000)) \
  X(sizeKb, "size_kb", count(10000000)) \
  X(durationMs, "duration_ms", count(86400000)) \
  X(launchMs, "launch_ms", count(86400000)) \
  X(closeCode, "close_code", count(5000)) \
  X(attempts, "attempts", count(1000)) \
  X(ageFirstSeconds, "age_first_s", count(10000000)) \
  X(ageLastSeconds, "age_last_s", count(10000000)) \
  X(fixSeconds, "fix_seconds", count(10000000)) \
  X(clipSeconds, "clip_seconds", count(3600)) \
  X(files, "files", count(1000)) \
  X(firstLaunch, "first_launch", flag()) \
  X(onboardingDone, "onboarding_done", flag()) \
  X(resumed, "resumed", flag()) \
  X(outdated, "outdated", flag()) \
  X(repeated, "repeated", flag()) \
  X(reconnect, "reconnect", flag()) \
  X(hadHello, "had_hello", flag()) \
  X(hasNote, "has_note", flag()) \
  X(hasClip, "has_clip", flag()) \
  X(hasFrames, "has_frames", flag()) \
  X(hasLocation, "has_location", flag()) \
  X(attended, "attended", flag()) \
  X(confident, "confident", flag()) \
  X(helperAnswered, "helper_answered", flag()) \
  X(ok, "ok", flag()) \
  X(late, "late", flag()) \
  X(handled, "handled", flag()) \
  X(edited, "edited", flag()) \
  X(enabled, "enabled", flag()) \
  X(manual, "manual", flag()) \
  X(on, "on", flag()) \
  X(row, "row", token(soundRows)) \
  X(errorDomain, "error_domain", errorDomain()) \
  X(errorCode, "error_code", errorCode()) \
  X(errorMessage, "error_message", message()) \
  X(breadcrumbs, "breadcrumbs", lines(50))

// Cases take the default values 0…N-1 in table order, which kind() and allCases() rely on; a row
// inserted mid-table renumbers every later case.
enum class AnalyticsProperty {
#define KESTREL_ANALYTICS_PROPERTY_CASE(name, wire, kind) name,
  KESTREL_ANALYTICS_PROPERTIES(KESTREL_ANALYTICS_PROPERTY_CASE)
#undef KESTREL_ANALYTICS_PROPERTY_CASE
};

// raw lists the wire names in the same order as the enum, so raw[i] is the text that case i is
// sent as.
template <>
struct EnumText<AnalyticsProperty> {
  static constexpr std::string_view typeName = "AnalyticsProperty";
#define KESTREL_ANALYTICS_PROPERTY_WIRE(name, wire, kind) wire,
  static constexpr std::array raw = {KESTREL_ANALYTICS_PROPERTIES(KESTREL_ANALYTICS_PROPERTY_WIRE)};
#undef KESTREL_ANALYTICS_PROPERTY_WIRE
};

namespace AnalyticsProperties {
// The property whose wire name is exactly `wire`; one shared map, no allocation.
std::optional<AnalyticsProperty> fromWireName(std::string_view wire);
// The kind from the row of `property`, as a reference into a constant array that lasts for the
// whole program.
const AnalyticsPropertyKind& kind(AnalyticsProperty property);
// What describes the running application and goes with every event.
std::span<const AnalyticsProperty> contextProperties();
// True only for the seven properties that contextProperties() returns.
bool isContextProperty(AnalyticsProperty property);
// Every case exactly once, in table order.
std::span<const AnalyticsProperty> allCases();
}  // namespace AnalyticsProperties

}  // namespace Kestrel
