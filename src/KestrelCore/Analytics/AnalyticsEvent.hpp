/*
 * Declares the closed list of analytics events as one X-macro, KESTREL_ANALYTICS_EVENTS, whose
 * rows are expanded several times, each time with a different per-row macro. Here the rows yield
 * the AnalyticsEvent enumerators and the EnumText wire names; AnalyticsEvent.cpp expands the same
 * rows again into area, description and property tables. Every expansion walks the rows in the
 * same order, so a case's underlying value is its row index in all of them, which lets the lookups
 * index arrays directly. Adding, removing or reordering an event is a single row edit, and every
 * table follows it. A row's property list leaves out the context properties, which AnalyticsGuard
 * allows for any event.
 */
#pragma once
// Everything the product may report to analytics, with each event's area, the
// properties it may carry besides the context ones, and when it is sent.
// Nothing outside this list can be captured.

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "KestrelCore/Analytics/AnalyticsArea.hpp"
#include "KestrelCore/Analytics/AnalyticsProperty.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"

namespace Kestrel {

// Every event in order: E(case, wire name, area, when it is sent, properties...).
#define KESTREL_ANALYTICS_EVENTS(E) \
  E(appLaunched, "app_launched", lifecycle, "QUIBO started (cold, at login, after an update or a restart)", launchKind, firstLaunch, onboardingDone, previousExit, launchMs) \
  E(appQuit, "app_quit", lifecycle, "QUIBO quit on purpose (a real quit, an update, a signal)", reason, uptimeBucket) \
  E(appUncleanExitSuspected, "app_unclean_exit_suspected", lifecycle, "the last run left its running marker behind (killed, forced to quit, power loss; a crash is also an $exception)", previousVersion, uptimeBucket) \
  E(updateCheck, "update_check", lifecycle, "a check for a new version started", trigger) \
  E(updateFound, "update_found", lifecycle, "a newer version exists", versionTo, trigger) \
  E(updateUpToDate, "update_up_to_date", lifecycle, "no newer version", trigger) \
  E(updateInstalling, "update_installing", lifecycle, "an update is about to be installed", versionTo) \
  E(updateFailed, "update_failed", lifecycle, "a check, download, extraction or install failed", stage, errorDomain, errorCode, errorMessage, trigger) \
  E(settingChanged, "setting_changed", lifecycle, "a setting changed (which one and its new value, from a fixed list)", setting, value) \
  E(analyticsEnabled, "analytics_enabled", lifecycle, "the person turned sharing on (nothing is sent when it is off)") \
  E(onboardingStarted, "onboarding_started", onboarding, "onboarding opened", resumed, relaunches) \
  E(onboardingStepSeen, "onboarding_step_seen", onboarding, "an onboarding step came on screen", step, relaunches) \
  E(onboardingStepDone, "onboarding_step_done", onboarding, "an onboarding step was left for the next", step, durationMs) \
  E(onboardingFinished, "onboarding_finished", onboarding, "onboarding ended in Done", grantedCount, skippedCount, agentsConnectedCount, projectKind, durationMs) \
  E(onboardingPhoneSkipped, "onboarding_phone_skipped", onboarding, "Skip for now on the phone step") \
  E(onboardingRestart, "onboarding_restart", onboarding, "the one batched restart for Screen Recording", relaunches, permission) \
  E(onboardingResumed, "onboarding_resumed", onboarding, "onboarding came back after a restart", result, step) \
  E(permissionRequested, "permission_requested", onboarding, "QUIBO asked for a permission", permission, context) \
  E(permissionResult, "permission_result", onboarding, "a permission was granted, denied, skipped or waits for a restart", permission, result, context, durationMs) \
  E(projectDetected, "project_detected", onboarding, "a project was found or chosen", projectSource, projectKind, count) \
  E(agentConnectResult, "agent_connect_result", onboarding, "QUIBO tried to connect an agent (by enum)", agent, result, context) \
  E(onboardingAppChecked, "onboarding_app_checked", onboarding, "the app that connected during setup was compared with the project (yes, no, or unknown when its ids can't be read)", appMatch, projectKind) \
  E(onboardingStuck, "onboarding_stuck", onboarding, "a step of the phone page had not ticked in time and said why (which step, which Doctor check)", setupStep, checkId) \
  E(onboardingCheck, "onboarding_check", onboarding, "a step of the check after the phone page ended: the ticket arrived, the agent read it, the voice was heard, or it was skipped", checkStep, result, durationMs) \
  E(overlayOffer, "overlay_offer", onboarding, "the offer to turn on the overlay in the chosen project: shown, added (install), skipped or hidden, and where (onboarding, the menu bar panel or settings)", action, source, projectKind) \
  E(deviceListener, "device_listener", devices, "the device server's listener changed state", state, errorDomain, errorCode, errorMessage) \
  E(deviceBonjour, "device_bonjour", devices, "Bonjour registration worked, or macOS holds it (Local Network)", state, attempts) \
  E(deviceHello, "device_hello", devices, "a helper said hello (kind, version, route)", helperKind, route, sdkVersion, osName, captureSource, outdated, repeated) \
  E(deviceHelperOutdated, "device_helper_outdated", devices, "a helper older than this Mac expects", helperKind, sdkVersion, minVersion) \
  E(devicePairingRequested, "device_pairing_requested", devices, "a phone asked to pair", route, helperKind, pairing) \
  E(deviceApproval, "device_approval", devices, "the person allowed or denied a phone (or the cooldown did)", result, route, helperKind, pairing) \
  E(deviceConnected, "device_connected", devices, "a phone is connected and approved", route, helperKind, reconnect, durationMs) \
  E(deviceDisconnected, "device_disconnected", devices, "a phone's connection ended, with the reason", route, helperKind, reason, hadHello, durationMs, errorDomain, errorCode) \
  E(deviceConnectFailed, "device_connect_failed", devices, "a phone could not connect, with the stage and the error code", stage, route, helperKind, errorDomain, errorCode, errorMessage, count, reason, durationMs, hadHello) \
  E(deviceMessageDropped, "device_message_dropped", devices, "a message was dropped (rate limit, not approved, no hello)", reason, helperKind, route) \
  E(relayConnect, "relay_connect", devices, "the relay socket opened, closed or failed", result, closeCode, reason, attempts, count) \
  E(deviceForgotten, "device_forgotten", devices, "a remembered phone was forgotten", scope) \
  E(helperDiagnostic, "helper_diagnostic", devices, "a helper's own diagnostic, forwarded by the Mac", diagnosticKind, stage, errorDomain, errorCode, errorMessage, count, ageFirstSeconds, ageLastSeconds, sdkVersion, helperKind, route, breadcrumbs) \
  E(dockMoved, "dock_moved", devices, "the dock on a phone moved to the top or the bottom, as the helper reported it (`cause` is drag, or auto when it stepped aside for a circle)", edge, cause, helperKind) \
  E(networkCheck, "network_check", devices, "the Local Network or firewall check ended", state, errorCode) \
  E(adbLink, "adb_link", devices, "an Android device was found, linked or could not be", state, devices, errorCode) \
  E(flutterLink, "flutter_link", devices, "a Flutter debug run was found or lost", state) \
  E(circleStarted, "circle_started", tickets, "the circle overlay opened", trigger, displays) \
  E(circleCancelled, "circle_cancelled", tickets, "the circle overlay closed without a ticket", reason) \
  E(circleSent, "circle_sent", tickets, "a circle became a ticket", captureMode, marksCount, hasNote, noteSource, displays, contextKind, helperAnswered, durationMs, platform) \
  E(ticketReceived, "ticket_received", tickets, "a ticket or clip arrived from a phone", origin, platform, mode, marksCount, hasClip, hasFrames, route, sizeKb, trigger, helperKind) \
  E(ticketTiming, "ticket_timing", tickets, "how long each step of getting a ticket to the agent took (building it, preparing it, finding conversations, delivering it), not counting time spent waiting for the person", origin, mode, delivery, buildMs, prepareMs, destinationsMs, deliverMs, totalMs) \
  E(ticketPrepared, "ticket_prepared", tickets, "a ticket was enriched (file and line found or not)", mode, hasLocation, candidates, durationMs) \
  E(destinationChosen, "destination_chosen", tickets, "where a ticket goes was decided", destination, agent, how, confident) \
  E(ticketDelivery, "ticket_delivery", tickets, "delivery ended (pasted, copied, saved or failed)", delivery, status, agent, durationMs, problem, errorDomain, errorCode, errorMessage) \
  E(receiptShown, "receipt_shown", tickets, "the Fixed receipt was shown", fixSeconds, how) \
  E(ticketsAction, "tickets_action", tickets, "something was done in the Tickets window", action) \
  E(destinationsScanned, "destinations_scanned", tickets, "the open conversations were listed (how many, how long)", count, durationMs) \
  E(helperCapture, "helper_capture", tickets, "a circle over a phone window asked the helper in the app, and it answered, or didn't", result, durationMs, helperKind) \
  E(deviceInWindow, "device_in_window", tickets, "a circle over a window that is not a known phone window looked for a connected device by pixels, and found one, was not sure, or had none to compare", result, sourceKind, contextKind, candidates, durationMs) \
  E(clipRequested, "clip_requested", clips, "a clip was asked for (voice, hotkey, phone button, edge tab, menu)", trigger, clipSeconds, sources, sourceKinds, attended) \
  E(clipSourceResult, "clip_source_result", clips, "one source answered a clip round, or didn't", sourceKind, result, durationMs) \
  E(clipRoundFinished, "clip_round_finished", clips, "a clip round ended", result, clips, sources, durationMs) \
  E(clipGatherCard, "clip_gather_card", clips, "the clipping card was shown, hurried or dismissed", action) \
  E(clipReviewOpened, "clip_review_opened", clips, "Clip Review opened", clips, sources, how, late) \
  E(clipReviewSent, "clip_review_sent", clips, "a clip was sent from Clip Review", marksCount, hasNote, clipSeconds, destination, edited) \
  E(clipReviewDiscarded, "clip_review_discarded", clips, "a clip was discarded", scope, how) \
  E(clipDiscardUndone, "clip_discard_undone", clips, "a discard was undone") \
  E(clipLateQueued, "clip_late_queued", clips, "a clip nobody just asked for was queued", origin, helperKind) \
  E(clipRecording, "clip_recording", clips, "a live recording started or stopped", action, trigger, durationMs) \
  E(clipReviewAction, "clip_review_action", clips, "undo, clear all, an annotation or a source choice in Clip Review", action) \
  E(usbCapture, "usb_capture", clips, "the Mac started, stopped, waited to start or lost its own recording of a phone (USB, Simulator, mirroring); a USB start waits while a flutter run holds the phone; quit_confirmed or quit_cancelled when quitting would end an attached flutter run", state, sourceKind, reason, errorCode) \
  E(desktopClipping, "desktop_clipping", clips, "recording of the Mac's displays changed state", state) \
  E(voiceWakeHeard, "voice_wake_heard", voice, "the wake word was heard", place) \
  E(voiceCommand, "voice_command", voice, "a voice command was recognised, or not", command, place, seconds) \
  E(voiceRouteChanged, "voice_route_changed", voice, "the Mac or a phone took over listening", voiceRoute, reason) \
  E(voiceProblem, "voice_problem", voice, "dictation can't start (permission, no microphone, recognizer)", problem, place) \
  E(deviceVoiceStatus, "device_voice_status", voice, "a phone said whether it listens (and why not)", state, voiceReason, helperKind) \
  E(handsFreeChanged, "hands_free_changed", voice, "Hands-free \"QUIBO, clip that\" was turned on or off (the new state, and where: onboarding, settings, the menu bar panel or the shortcut)", on, source) \
  E(usbRecordingChanged, "usb_recording_changed", voice, "High-quality iPhone clips (the Mac recording a plugged-in iPhone over USB) were turned on or off (the new state, and where: the menu bar panel, settings or onboarding)", on, source) \
  E(soundInfoOpened, "sound_info_opened", voice, "The (i) of a Sound row in the menu bar panel was opened (which row: usb or hands_free)", row) \
  E(helperInstall, "helper_install", installers, "a helper was installed or removed in a project", action, installPlatform, result, stage, errorDomain, errorCode, errorMessage, durationMs, files) \
  E(installNoted, "install_noted", installers, "an install had something specific to say about the project: a generated Xcode project, a minSdk below the library's, a configuration it could not tell", installPlatform, installNote) \
  E(doctorRun, "doctor_run", installers, "Doctor ran its checks", trigger, checks, failing, warnings) \
  E(doctorCheck, "doctor_check", installers, "a Doctor check that is not ok", checkId, status) \
  E(doctorFix, "doctor_fix", installers, "a Doctor fix was used", action, checkId) \
  E(projectIndexed, "project_indexed", installers, "the project was indexed (files, time)", files, durationMs, projectKind) \
  E(doctorAutofix, "doctor_autofix", installers, "Doctor's healer repaired something by itself, or tried and could not (which repair, whether it worked, what started it)", checkId, repair, result, trigger, attempts) \
  E(mcpToolCalled, "mcp_tool_called", mcp, "an agent called an MCP tool", tool, ok, durationMs, client) \
  E(mcpError, "mcp_error", mcp, "an MCP call failed", tool, errorCode, reason) \
  E(mcpServer, "mcp_server", mcp, "the MCP server started or failed to", state, errorCode) \
  E(liveControl, "live_control", mcp, "live control was switched, asked for, allowed (for a session or always), refused, stopped (from the Mac or by a touch on the phone), an always-allow was removed, or a live call chose its phone (`target`, with `how`: named, pinned, ticket, only, or why it could not: none, ambiguous, unknown, several)", action, client, place, how) \
  E(mcpSession, "mcp_session", mcp, "an agent opened an MCP session", client) \
  E(liveCommand, "live_command", mcp, "live control ran one command in the app", action, ok, durationMs) \
  E(windowOpened, "window_opened", ui, "a window opened", window, tab) \
  E(menuBarOpened, "menu_bar_opened", ui, "the menu bar panel opened", trigger) \
  E(menuAction, "menu_action", ui, "a menu bar panel item was used", action) \
  E(bugReportOpened, "bug_report_opened", ui, "Report a Bug opened the public issue form in the browser (from the Help menu, Doctor, the menu bar panel or its Beta tag). Nothing from the report is sent to analytics", trigger) \
  E(menuBarIconHidden, "menu_bar_icon_hidden", ui, "macOS refuses to show QUIBO's menu bar icon (turned off in System Settings), found when QUIBO opened or was opened again, so Settings showed a notice (at launch once per hidden period; `cause` is setting, `source` is launch or reopen)", cause, source) \
  E(problemShown, "problem_shown", errors, "QUIBO showed a calm line saying it could not do what was asked", problem) \
  E(exception, "$exception", errors, "a handled error (Analytics.report) or a crash found on the next launch", area, handled, stage, errorDomain, errorCode, errorMessage, breadcrumbs, helperKind, route, sdkVersion)

// Enumerators take no explicit values, so they run 0, 1, 2 and so on in row order: appLaunched is
// 0, appQuit 1, appUncleanExitSuspected 2. AnalyticsEvent.cpp relies on this to index its tables
// with static_cast<std::size_t>(event) and to rebuild allCases by casting 0 to eventCount - 1.
// Giving an enumerator an explicit value would break that, and inserting a row in the middle
// renumbers every later case. A row's area must name an AnalyticsArea enumerator and its
// properties must name AnalyticsProperty enumerators, or the expansions in AnalyticsEvent.cpp fail
// to compile.
enum class AnalyticsEvent {
// Only the first row argument is used; the rest fall into the ignored variadic part, so rows with
// no properties expand here too.
#define KESTREL_ANALYTICS_EVENT_CASE(name, ...) name,
  KESTREL_ANALYTICS_EVENTS(KESTREL_ANALYTICS_EVENT_CASE)
#undef KESTREL_ANALYTICS_EVENT_CASE
};

// Supplies the text side of AnalyticsEvent to EnumText. raw holds each row's wire name in the same
// row order as the enumerators, so raw[i] is the wire name of the case with value i; for example,
// raw[1] is "app_quit". AnalyticsEvent.cpp takes eventCount from
// rawTexts<AnalyticsEvent>().size(), and both lists come from the same macro, so the enum and the
// wire names always have the same length.
template <>
struct EnumText<AnalyticsEvent> {
  static constexpr std::string_view typeName = "AnalyticsEvent";
#define KESTREL_ANALYTICS_EVENT_WIRE(name, wire, ...) wire,
  // The array's element type and length are deduced from the list, so a new row lengthens it with
  // no count to update. These texts are what fromWireName matches exactly and case-sensitively.
  // Most are the snake_case spelling of the case name, but exception's is "$exception". That is
  // the event for which sanitizeSDKEvent in AnalyticsGuard.cpp rewrites the reserved exception
  // keys.
  static constexpr std::array raw = {KESTREL_ANALYTICS_EVENTS(KESTREL_ANALYTICS_EVENT_WIRE)};
#undef KESTREL_ANALYTICS_EVENT_WIRE
};

namespace AnalyticsEvents {
// The event whose wire name is exactly `wire`; one shared map, no allocation.
std::optional<AnalyticsEvent> fromWireName(std::string_view wire);
// The group named in the event's row, read from the table built in AnalyticsEvent.cpp; for
// example, updateCheck gives lifecycle and circleSent gives tickets.
AnalyticsArea area(AnalyticsEvent event);
// A view of one shared constant list.
std::span<const AnalyticsProperty> properties(AnalyticsEvent event);
// The row's human text saying when the event is sent. It views a string literal, so it stays valid
// for the whole run.
std::string_view about(AnalyticsEvent event);
// Every event exactly once, in enum order from appLaunched to exception. The span views a constant
// array, so it stays valid for the whole run.
std::span<const AnalyticsEvent> allCases();
}  // namespace AnalyticsEvents

}  // namespace Kestrel
