/*
 * Every tool is a row of one static table built on first use, and each exported function derives
 * its view from that table: lookup by suffix, the suffix list, the titles, the write-tool set and
 * the "tools/list" entries. toolList turns each row's properties into a JSON Schema object,
 * replaces empty-type properties with the shared "id" or "target" schema, and names each tool as
 * prefix + "_" + suffix. It then passes each entry through toolEntry, which finds the row again
 * from the name to add the title and behaviour hints. The derived map and sets hold views of the
 * rows' literal text.
 */
#include "KestrelCore/MCP/ToolCatalogue.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "KestrelCore/MCP/LiveTools.hpp"
#include "KestrelCore/MCP/TicketTools.hpp"

namespace Kestrel::ToolCatalogue {
namespace {

using nlohmann::json;

// Shared schemas, recognised by an empty type.
const Property idProperty{"id", ""};
// Its empty type sends propertySchema to sharedSchema, which gives every name other than "id" this
// target schema.
const Property targetProperty{"target", ""};

// The tools in "tools/list" order. A row: suffix, title, description, input
// properties, the required ones, what a call changes, what it needs of the
// tickets folder, and the function that answers it. get_device needs no
// ticket here because it answers without one when phones can be listed; its
// function refuses a call that has neither.
const std::vector<Tool>& table() {
  // Built once, on the first call of any function here. The braces follow the field order of
  // Property, so {"limit", "integer", {}, {}, 1, 50} has no description and no choices, a minimum
  // of 1 and a maximum of 50, while {"max_depth", "integer", {}, {}, 1} sets only a minimum.
  // Several rows share one function (summary, elements), which must then tell the tools apart from
  // the call. A repeated suffix would be found only as its first row.
  static const std::vector<Tool> rows = {
      {"latest_ticket", "Latest ticket",
       "The newest ticket the developer has sent: their note, the circled element's file and line, device, timeline "
       "digest, failed requests and file paths. A clip made by shaking the phone or by voice is not a ticket until the "
       "developer presses Send in Clip Review on their Mac; if one is waiting, this says so.",
       {},
       {},
       Effect::none, Needs::ticket, TicketTools::summary},
      {"list_tickets", "List tickets",
       "Recent tickets with note, target and status. Lists only tickets the developer has sent. A clip made by "
       "shaking the phone or by voice waits in Clip Review on their Mac until they press Send and is listed after "
       "that; if clips are waiting, the reply says how many.",
       {{"limit", "integer", {}, {}, 1, 50}},
       {},
       Effect::none, Needs::nothing, TicketTools::list},
      {"get_ticket", "Get ticket", "Full summary of a ticket.", {idProperty}, {},
       Effect::none, Needs::ticket, TicketTools::summary},
      {"get_console", "Console lines", "Console lines captured around the problem.",
       {idProperty,
        {"level", "string", "Minimum level", {"debug", "info", "notice", "warning", "error", "fault"}},
        {"around_ms", "integer", "Only lines within this many ms of the capture"}},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::console},
      {"get_network", "Network requests", "Network requests: method, URL, status, timing; bodies on request.",
       {idProperty, {"failed_only", "boolean"}, {"include_bodies", "boolean"}},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::network},
      {"get_timeline", "Timeline", "Taps, screen changes, requests, hitches and warnings in order.", {idProperty}, {},
       Effect::none, Needs::ticket, TicketTools::timeline},
      {"get_frame", "Screenshot or frame", "A screenshot or rewind frame as an image.",
       {idProperty,
        {"which", "string", {}, {"crop", "screenshot", "clean", "frame"}},
        {"index", "integer", "Rewind frame index (when which = frame)"},
        {"at_ms", "integer", "Clip time in ms; returns the nearest frame (when which = frame)"}},
       {},
       Effect::none, Needs::ticket, TicketTools::frame},
      {"get_marks", "Circles and notes",
       "Every circle the developer drew: number, frame time in the clip, their note for it, and the element and "
       "file:line under it.",
       {idProperty},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::marks},
      {"get_code", "Code around the circle",
       "Source around the circled element (with the line highlighted), other likely locations ranked by confidence, "
       "and git branch and uncommitted files.",
       {idProperty, {"context_lines", "integer", "Lines above and below (default: what was captured)", {}, 0, 40}},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::code},
      {"get_ui_tree", "UI tree",
       "The full UI tree at the capture (or nearest a clip time): every element with an id like #n12, type, text, "
       "frame, CLIPPED flags and the source file:line that creates it. Circled elements are marked ◉. For a "
       "circle on a Mac app or a web page it is the macOS accessibility tree under the circle (roles, titles, ids, "
       "links; the page address is in the ticket) and has no source lines.",
       {idProperty,
        {"at_ms", "integer", "For clips: the snapshot nearest this time"},
        {"node", "string", "Only this subtree, e.g. n12"},
        {"max_depth", "integer", {}, {}, 1},
        {"format", "string", "outline (default, compact) or json", {"outline", "json"}}},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::elements},
      {"find_elements", "Find elements",
       "Search the UI tree by visible text, type, role or identifier. Returns matching elements with id, frame and "
       "source.",
       {idProperty,
        {"text", "string"},
        {"type", "string"},
        {"role", "string"},
        {"identifier", "string"},
        {"include_hidden", "boolean"},
        {"at_ms", "integer"}},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::elements},
      {"get_element", "Element details",
       "Everything about one element: properties, ancestors, children and source location.",
       {idProperty, {"node", "string", "Element id from get_ui_tree or find_elements, e.g. n12"}, {"at_ms", "integer"}},
       {"node"},
       Effect::none, Needs::ticketRecord, TicketTools::elements},
      {"element_at", "Element at a point",
       "What is at a screen point (in points). Useful with coordinates from a frame.",
       {idProperty, {"x", "number"}, {"y", "number"}, {"at_ms", "integer"}},
       {"x", "y"},
       Effect::none, Needs::ticketRecord, TicketTools::elements},
      {"get_view_tree", "View tree",
       "Raw view hierarchy text as captured by the platform (use get_ui_tree for the structured version).",
       {idProperty, {"max_lines", "integer", {}, {}, 20, 2000}},
       {},
       Effect::none, Needs::ticketRecord, TicketTools::viewTree},
      {"live_snapshot", "Live snapshot",
       "Live: a fresh UI tree and screenshot from the running app. Only works when the developer allowed live "
       "control; they are asked on their Mac the first time, and if the reply says it is waiting for them, call it "
       "again in a few seconds.",
       {targetProperty},
       {},
       Effect::none, Needs::nothing, LiveTools::run},
      {"live_tap", "Live tap",
       "Live: tap an element (by node id from the latest live snapshot) or a point, then return the new UI tree and "
       "screenshot.",
       {{"node", "string"}, {"x", "number"}, {"y", "number"}, {"long_press", "boolean"}, targetProperty},
       {},
       Effect::changes, Needs::nothing, LiveTools::run},
      {"live_type", "Live type",
       "Live: type text into the focused field (or tap node first), then return the new state.",
       {{"text", "string"}, {"node", "string"}, targetProperty},
       {"text"},
       Effect::changes, Needs::nothing, LiveTools::run},
      {"live_scroll", "Live scroll", "Live: scroll a list or the screen, then return the new state.",
       {{"direction", "string", {}, {"up", "down", "left", "right"}}, {"node", "string"}, targetProperty},
       {"direction"},
       Effect::changes, Needs::nothing, LiveTools::run},
      {"get_device", "Device and app facts",
       "Device and app facts of a ticket: model, OS, text size, dark mode, orientation, locale, network, build "
       "configuration. It also lists the phones connected to QUIBO right now, with the id each live tool takes as "
       "`target`, and which one live control would drive.",
       {idProperty},
       {},
       Effect::none, Needs::nothing, TicketTools::deviceFacts},
      {"mark_done", "Mark ticket done", "Tell the developer the fix is in. Shows a 'fixed' receipt on their Mac.",
       {idProperty, {"summary", "string", "One sentence: what you changed"}},
       {},
       Effect::changesIdempotently, Needs::ticket, TicketTools::markDone},
  };
  return rows;
}

// Only "id" is recognised by name; any other name, known or not, gets the target text.
json sharedSchema(std::string_view name) {
  if (name == "id") {
    return {{"type", "string"}, {"description", "Ticket id, e.g. 20261002-143215-7Q2K. Omit for the latest."}};
  }
  // The device tool is named with the shipping prefix whatever this server's
  // prefix is: the text is fixed.
  return {{"type", "string"},
          {"description",
           "Which connected phone to drive: an id from quibo_get_device, or part of its name or its app's name. Only "
           "needed when several phones are connected; the default is the phone of the latest ticket, then the only "
           "connected phone."}};
}

// For example, {"level", "string", "Minimum level", six choices} gives {"type": "string",
// "description": "Minimum level", "enum": [...]}. An empty description, an empty choice list and
// an unset bound are left out of the schema entirely.
json propertySchema(const Property& property) {
  if (property.type.empty()) return sharedSchema(property.name);
  json schema = {{"type", property.type}};
  if (!property.description.empty()) schema["description"] = property.description;
  if (!property.choices.empty()) {
    json choices = json::array();
    for (const std::string_view choice : property.choices) choices.push_back(choice);
    schema["enum"] = std::move(choices);
  }
  if (property.minimum) schema["minimum"] = *property.minimum;
  if (property.maximum) schema["maximum"] = *property.maximum;
  return schema;
}

// Prefix "abc" and suffix "get_ticket" give "abc_get_ticket". An empty prefix still adds the
// underscore and gives "_get_ticket".
std::string fullName(std::string_view prefix, std::string_view suffix) {
  std::string name;
  name.reserve(prefix.size() + 1 + suffix.size());
  name.append(prefix).append("_").append(suffix);
  return name;
}

// Effect::none leaves the switch and falls to the final return, the only case with readOnlyHint
// true. Only changesIdempotently adds idempotentHint.
json annotations(Effect effect) {
  switch (effect) {
    case Effect::none:
      break;
    case Effect::changes:
      return {{"readOnlyHint", false}, {"destructiveHint", false}, {"openWorldHint", false}};
    case Effect::changesIdempotently:
      return {{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", true}, {"openWorldHint", false}};
  }
  return {{"readOnlyHint", true}, {"destructiveHint", false}, {"openWorldHint", false}};
}

}  // namespace

const std::vector<Tool>& tools() { return table(); }

// A linear search in table order, so the first row with a matching suffix wins.
const Tool* find(std::string_view suffix) {
  for (const Tool& tool : table()) {
    if (tool.suffix == suffix) return &tool;
  }
  return nullptr;
}

// Built once, in table order. It therefore matches the "tools/list" order.
const std::vector<std::string_view>& suffixes() {
  static const std::vector<std::string_view> list = [] {
    std::vector<std::string_view> out;
    for (const Tool& tool : table()) out.push_back(tool.suffix);
    return out;
  }();
  return list;
}

// emplace keeps the first title if a suffix were repeated.
const std::map<std::string_view, std::string_view>& toolTitles() {
  static const std::map<std::string_view, std::string_view> titles = [] {
    std::map<std::string_view, std::string_view> out;
    for (const Tool& tool : table()) out.emplace(tool.suffix, tool.title);
    return out;
  }();
  return titles;
}

// Holds every row whose effect is not none. In the table these are live_tap, live_type,
// live_scroll and mark_done.
const std::set<std::string_view>& writeTools() {
  static const std::set<std::string_view> set = [] {
    std::set<std::string_view> out;
    for (const Tool& tool : table()) {
      if (!tool.readOnly()) out.insert(tool.suffix);
    }
    return out;
  }();
  return set;
}

bool isWriteTool(std::string_view suffix) { return writeTools().contains(suffix); }

// A missing or non-string "name" leaves the name empty. That gives an empty suffix, which finds no
// tool, so the entry gets no title and the read-only hints.
json toolEntry(json entry, std::string_view toolPrefix) {
  std::string_view name;
  if (const auto found = entry.find("name"); found != entry.end() && found->is_string()) {
    name = found->get_ref<const std::string&>();
  }
  // A copy: the entry is changed below while the suffix is still in use.
  std::string suffix(name);
  // The size test guarantees the character after the prefix exists. With prefix "abc",
  // "abc_get_ticket" gives "get_ticket", while "abc" alone or "abcget_ticket" stays whole and
  // usually finds no tool.
  if (name.size() > toolPrefix.size() && name.starts_with(toolPrefix) && name[toolPrefix.size()] == '_') {
    suffix = name.substr(toolPrefix.size() + 1);
  }
  const Tool* tool = find(suffix);
  if (tool) entry["title"] = tool->title;
  entry["annotations"] = annotations(tool ? tool->effect : Effect::none);
  return entry;
}

// Each call rebuilds every entry from the table. A tool without required properties still gets an
// empty "required" array.
json toolList(std::string_view toolPrefix) {
  json list = json::array();
  for (const Tool& tool : table()) {
    json properties = json::object();
    // JSON object keys are std::string, hence the conversion. A property name repeated within a
    // row would keep only its last schema.
    for (const Property& property : tool.properties) properties[std::string(property.name)] = propertySchema(property);
    json required = json::array();
    for (const std::string_view name : tool.required) required.push_back(name);
    json entry = {{"name", fullName(toolPrefix, tool.suffix)},
                  {"description", tool.description},
                  {"inputSchema", {{"type", "object"}, {"properties", std::move(properties)}, {"required", std::move(required)}}}};
    // toolEntry derives the suffix back from the name just built, so the title and hints come from
    // this same row.
    list.push_back(toolEntry(std::move(entry), toolPrefix));
  }
  return list;
}

// The names come out in table order even so.
std::vector<std::string> fullToolNames(std::string_view toolPrefix) {
  std::vector<std::string> names;
  for (const std::string_view suffix : suffixes()) names.push_back(fullName(toolPrefix, suffix));
  return names;
}

// Sorting the suffixes gives the same order as sorting the full names, since all share one prefix
// and underscore. For example, "element_at" comes before "find_elements".
std::vector<std::string> readOnlyToolNames(std::string_view prefix) {
  std::vector<std::string_view> readOnly;
  for (const Tool& tool : table()) {
    if (tool.readOnly()) readOnly.push_back(tool.suffix);
  }
  std::sort(readOnly.begin(), readOnly.end());
  std::vector<std::string> names;
  for (const std::string_view suffix : readOnly) names.push_back(fullName(prefix, suffix));
  return names;
}

}  // namespace Kestrel::ToolCatalogue
