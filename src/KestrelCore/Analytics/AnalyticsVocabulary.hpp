/*
 * Lists every analytics word set in one X-macro table and declares an accessor for each set, plus
 * a table of them all. FIXED rows spell out their words; DERIVED rows take theirs, in the .cpp,
 * from an enumeration or from another set. The same table produces the declarations here and both
 * the definitions and the named table in the .cpp, so adding a row adds its accessor everywhere.
 * Each accessor hands out a reference to one shared set, and callers only read it. AnalyticsBucket
 * turns raw counts and durations into words of two of these sets, so such figures leave only as
 * coarse ranges.
 */
#pragma once
// The analytics vocabulary: every word a token property may carry. A word
// that is not in its set never reaches the sink, so the sets are the whole of
// what analytics can say. Each set is built on first use (thread-safely, as a
// function-local static) and then only read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Kestrel {

// One set of words; `words` keeps the order they were defined in.
class AnalyticsWordSet {
 public:
  // Keeps the given views in order and indexes them for lookup; no text is copied, so each word
  // must outlive the set.
  explicit AnalyticsWordSet(std::vector<std::string_view> words);
  // An exact, case-sensitive match, so "Hotkey" is not "hotkey". Sets such as dockEdges,
  // buildKinds and sourceWords lack "other", so this is false for it, though AnalyticsGuard::token
  // still answers "other" for a word outside them.
  bool contains(std::string_view word) const { return lookup.contains(word); }
  // Counts ordered, so a word listed twice would count twice even though lookup holds it once.
  std::size_t size() const { return ordered.size(); }
  // The words in definition order, as views of the same text that lookup indexes.
  std::span<const std::string_view> words() const { return ordered; }

 private:
  // The views as given, duplicates included; this order is what words() shows.
  std::vector<std::string_view> ordered;
  // Views equal to those in ordered, for constant-time membership checks.
  std::unordered_set<std::string_view> lookup;
};

// Every set, in definition order: FIXED(name, size, words...) for a word list,
// DERIVED(name, size) for a set built from another vocabulary (the areas, the
// Doctor's repairs, the setup steps and the menu-bar icon's causes).
#define KESTREL_ANALYTICS_WORD_SETS(FIXED, DERIVED) \
  FIXED(triggers, 30, "hotkey", "menu", "voice", "phone_button", "edge_tab", "shake", "debug", "automatic", "manual", "mcp", "onboarding", "settings", "url", "login", "panel", "doctor", "receipt", "hud", "status_item", "reopen", "open", "refresh", "phone_request", "voice_note", "clipboard_only", "launch", "wake", "failing", "interval", "other") \
  FIXED(launchKinds, 5, "cold", "login", "after_update", "after_relaunch", "other") \
  FIXED(exits, 3, "clean", "unclean", "unknown") \
  FIXED(steps, 6, "welcome", "setup", "mac", "phone", "done", "other") \
  FIXED(permissions, 8, "screen_recording", "accessibility", "microphone", "speech", "camera", "notifications", "local_network", "other") \
  FIXED(contexts, 6, "onboarding", "doctor", "settings", "runtime", "menu", "other") \
  FIXED(results, 52, "granted", "denied", "skipped", "needs_relaunch", "connected", "already_set_up", "connected_by_user", "failed", "undone", "ok", "partial", "nothing_to_do", "allowed", "queued", "rejected", "auto_denied", "delivered", "copied", "saved", "unsupported", "clip", "none", "no_answer", "too_slow", "empty", "nothing_recorded", "said", "review", "discarded", "show_now", "welcome_back", "retry", "offer_skip", "opened", "closed", "refused", "capped", "found", "not_found", "up_to_date", "started", "stopped", "ready", "waiting", "registered", "blocked", "restarted", "cancelled", "fixed", "gave_up", "withdrawn", "other") \
  FIXED(agents, 18, "claude_code", "claude_desktop", "codex", "cursor", "vscode", "windsurf", "zed", "qwen_code", "opencode", "goose", "lm_studio", "gemini", "claude_app", "terminal", "iterm", "ghostty", "chatgpt", "other") \
  FIXED(helperKinds, 5, "ios", "android", "react-native", "flutter", "other") \
  FIXED(routes, 8, "wifi", "usb", "simulator", "relay", "lan", "adb", "emulator", "other") \
  FIXED(stages, 35, "listener", "bonjour", "tcp", "handshake", "pairing", "approval", "relay", "rate_limit", "check", "download", "extract", "install", "detect", "plan", "write", "package_manager", "pod_install", "capture", "clip", "send", "voice", "overlay", "boot", "live", "outbox", "unknown", "start", "stop", "encode", "export", "delivery", "paste", "prepare", "index", "other") \
  FIXED(osNames, 5, "ios", "ipados", "android", "macos", "other") \
  FIXED(captureSources, 4, "inapp", "replaykit", "mac", "other") \
  FIXED(pairings, 3, "new", "remembered", "other") \
  FIXED(modes, 8, "exact", "quick", "helper", "accessibility", "flutter", "adb", "ocr", "other") \
  FIXED(origins, 6, "device", "mac_circle", "mac_clip", "outbox", "relay", "other") \
  FIXED(platforms, 6, "ios", "android", "macos", "react-native", "flutter", "other") \
  FIXED(contextKinds, 6, "simulator", "android_emulator", "mac_app", "web_page", "phone_mirror", "other") \
  FIXED(noteSources, 4, "typed", "voice", "none", "other") \
  FIXED(destinations, 4, "session", "new_chat", "clipboard", "other") \
  FIXED(how, 23, "phone", "auto", "chooser", "default", "send_again", "review", "clipboard_only", "mcp", "transcript", "button", "keyboard", "menu", "auto_review", "queued", "named", "pinned", "ticket", "only", "none", "ambiguous", "unknown", "several", "other") \
  FIXED(deliveries, 4, "paste", "clipboard", "folder", "other") \
  FIXED(statuses, 10, "delivered", "copied", "saved", "failed", "unsupported", "ok", "warning", "failing", "skipped", "other") \
  FIXED(sourceKinds, 9, "usb", "simulator", "mirroring", "screen", "device", "window", "display", "emulator", "other") \
  FIXED(windows, 7, "onboarding", "settings", "tickets", "clip_review", "doctor", "menu_panel", "other") \
  FIXED(tabs, 6, "general", "shortcuts", "voice", "network", "agents", "other") \
  FIXED(actions, 59, "install", "uninstall", "open", "search", "send_again", "copy_for_agent", "show_in_finder", "delete", "filter", "undo", "clear_all", "annotate", "choose_source", "restart", "connect_agents", "relink", "choose_project", "snapshot", "tap", "long_press", "type", "scroll", "back", "wait", "start", "stop", "shown", "show_now", "dismissed", "failed", "circle", "clip", "tickets", "doctor", "settings", "quit", "check_updates", "clips_to_review", "discard_all", "pause_voice", "resume_voice", "open_settings", "run", "update_helper", "reindex", "retry", "skip", "enabled", "disabled", "allowed_session", "allowed_always", "revoked_always", "expired", "target", "denied", "stopped", "copy_diagnostics", "fix_all", "other") \
  FIXED(settings, 17, "voice_preference", "wake_word", "clip_seconds", "relay", "auto_return", "sounds", "terminal", "live_control", "clip_mac_screens", "mic_on_circle_mac", "mic_on_circle_phone", "launch_at_login", "auto_update", "auto_install_update", "mic_input", "shortcuts", "other") \
  FIXED(values, 16, "on", "off", "auto", "mac", "phone", "claude_app", "terminal", "iterm", "ghostty", "5", "10", "30", "60", "custom", "default", "other") \
  FIXED(tools, 23, "quibo_latest_ticket", "quibo_list_tickets", "quibo_get_ticket", "quibo_get_console", "quibo_get_network", "quibo_get_timeline", "quibo_get_frame", "quibo_get_marks", "quibo_get_code", "quibo_get_ui_tree", "quibo_find_elements", "quibo_get_element", "quibo_element_at", "quibo_get_view_tree", "quibo_live_snapshot", "quibo_live_tap", "quibo_live_type", "quibo_live_scroll", "quibo_get_device", "quibo_mark_done", "prompt_quibo", "prompt_quibo_ticket", "other") \
  FIXED(mcpClients, 13, "claude_code", "claude_desktop", "codex", "cursor", "vscode", "windsurf", "zed", "qwen_code", "opencode", "goose", "lm_studio", "gemini", "other") \
  FIXED(commands, 6, "clip", "record_start", "record_stop", "note", "unrecognized", "other") \
  FIXED(iconCauses, 3, "setting", "notch", "unknown") \
  DERIVED(causes, 5) \
  FIXED(dockEdges, 2, "top", "bottom") \
  FIXED(soundRows, 3, "usb", "hands_free", "other") \
  FIXED(sourceWords, 6, "launch", "reopen", "onboarding", "settings", "panel", "shortcut") \
  FIXED(wheres, 3, "mac", "phone", "other") \
  FIXED(voiceRoutes, 5, "mac", "phone", "off", "hands_free_off", "other") \
  FIXED(problems, 16, "no_permission", "no_microphone", "recognizer_unavailable", "engine_failed", "restart_loop", "disabled", "capture_failed", "displays_changed", "nothing_to_clip", "clip_unsupported", "empty_clip", "paste_failed", "no_destination", "no_project", "phone_silent", "other") \
  FIXED(voiceReasons, 10, "background", "appaudio", "nopermission", "notdetermined", "recognizerunavailable", "disabled", "handsfreeoff", "unsupported", "none", "other") \
  FIXED(reasons, 42, "user", "update", "sigterm", "system", "restart", "closed", "network_failed", "phone_closed", "mac_closed", "rate_limit", "sealed_rejected", "relay_peer_gone", "denied", "forgotten", "listener_restart", "too_many", "nothing_recorded", "timeout", "peer_offline", "replaced", "idle", "capped", "token_mismatch", "network", "forgot_all", "escape", "screens_changed", "capture_failed", "no_permission", "nothing_to_clip", "round_ended", "unapproved", "no_hello", "too_big", "decode", "phone_listening", "phone_gone", "mac_mic", "voice_off", "flutter_run", "after_flutter_run", "other") \
  FIXED(scopes, 5, "one", "all", "single", "group", "other") \
  FIXED(states, 26, "quit_confirmed", "quit_cancelled", "ready", "waiting", "failed", "cancelled", "registered", "blocked", "retrying", "started", "stopped", "off", "paused", "recording", "connecting", "restarted", "found", "lost", "unauthorized", "not_found", "reverse_failed", "denied", "granted", "listening", "unavailable", "other") \
  FIXED(diagnosticKinds, 4, "connect_failed", "helper_error", "unclean_exit", "other") \
  DERIVED(areas, 10) \
  FIXED(projectKinds, 7, "ios", "android", "react_native", "flutter", "macos", "none", "other") \
  FIXED(projectSources, 7, "agent_session", "metro", "flutter_run", "xcode", "simulator_app", "manual", "other") \
  FIXED(installPlatforms, 6, "ios", "android", "react_native", "expo", "flutter", "other") \
  FIXED(installNotes, 13, "generated_project", "no_debug_configuration", "min_sdk_override", "custom_build_types", "rn_config_override", "expo_plugin_by_hand", "flutter_entry_not_found", "ldflags_inherited", "mixed_line_endings", "not_utf8_file", "file_not_readable", "created_file_left", "other") \
  FIXED(checkIds, 27, "devices", "device", "device_server", "mcp", "agents", "accessibility", "screen", "voice", "adb", "adb_auth", "index", "exact", "rn", "camera", "local_network", "relay", "relay_cap", "mcp_bridge", "relay_link", "recordings", "setup_no_hello", "setup_release_build", "setup_wrong_app", "setup_phone_gone", "setup_no_ticket", "setup_agent_silent", "other") \
  DERIVED(setupSteps, 6) \
  FIXED(checkSteps, 4, "ticket", "agent", "voice", "other") \
  FIXED(appMatches, 3, "yes", "no", "unknown") \
  DERIVED(repairs, 10) \
  FIXED(archs, 3, "arm64", "x86_64", "other") \
  FIXED(buildKinds, 2, "release", "debug") \
  FIXED(installers, 3, "exact_mode", "mcp", "other") \
  FIXED(uploads, 3, "ok", "failed", "other") \
  FIXED(countBuckets, 6, "0", "1", "2-5", "6-20", "21-100", "100+") \
  FIXED(durationBuckets, 7, "under_10s", "10s_to_1m", "1_to_5m", "5_to_30m", "30m_to_2h", "2h_to_1d", "over_1d")

namespace AnalyticsVocabulary {
// Declares one accessor per row, FIXED or DERIVED alike; the variadic parameter swallows a FIXED
// row's words. Each accessor returns a reference to a function-local static that lives until the
// program exits.
#define KESTREL_ANALYTICS_DECLARE_SET(name, size, ...) const AnalyticsWordSet& name();
KESTREL_ANALYTICS_WORD_SETS(KESTREL_ANALYTICS_DECLARE_SET, KESTREL_ANALYTICS_DECLARE_SET)
#undef KESTREL_ANALYTICS_DECLARE_SET

// Every set with its name, in definition order.
struct NamedSet {
  // The row's identifier as text, such as "triggers".
  std::string_view name;
  // The number written in the row, not counted from its words; the built set's size() gives the
  // actual count.
  std::size_t definedSize;
  // The accessor itself, so holding the table builds nothing until the accessor is called.
  const AnalyticsWordSet& (*set)();
};
// One entry per row, FIXED and DERIVED alike, in table order: triggers first and durationBuckets
// last.
std::span<const NamedSet> all();
}  // namespace AnalyticsVocabulary

// Counts and durations as the words of `countBuckets` and `durationBuckets`.
namespace AnalyticsBucket {
// Always returns one of the six countBuckets words, so the result passes token unchanged; bounds
// are inclusive, so 5 gives "2-5" and 6 gives "6-20".
std::string_view count(std::int64_t value);
// Every bound is strict; a duration that is not a number is the longest.
std::string_view duration(double seconds);
}  // namespace AnalyticsBucket

}  // namespace Kestrel
