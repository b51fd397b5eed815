/*
 * Decides whether an agent's session may drive a target, and keeps the state behind that answer:
 * per-session records, open questions, a grant list and holds after a stop. `evaluate` first
 * expires stale state under `mutex_`. It then tries, in order, a recent approval, a hold, a
 * matching grant and a remembered denial. Failing those, it posts or joins a question and waits on
 * `cond_` in `awaitAnswer`. `answer`, `stop`, the revoke calls and `endSession` change the same
 * state and notify the condition variable so that waiters recheck. Callbacks run only after the
 * lock is released.
 */
#include "KestrelCore/MCP/LiveAccess.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "KestrelProtocol/Internal/RecordCoding.hpp"
#include "KestrelProtocol/Support/UUID.hpp"
#include "KestrelProtocol/Support/UnicodeText.hpp"

namespace Kestrel {

namespace {

// What a Target writes and reads: everything but the connection id.
struct TargetForm {
  std::string key;
  std::string name;
  std::optional<std::string> device;

  KESTREL_CODED(TargetForm)
};

}  // namespace

KESTREL_DEFINE_RECORD_CODING(TargetForm, KESTREL_FIELD(key), KESTREL_FIELD(name), KESTREL_FIELD(device))

KESTREL_DEFINE_RECORD(LiveAccess::Agent, KESTREL_FIELD(key), KESTREL_FIELD(name))

KESTREL_DEFINE_RECORD(LiveAccess::Grant, KESTREL_FIELD(agent), KESTREL_FIELD(project), KESTREL_FIELD(since))

// A Target's JSON form leaves out the connection; a Request has none.
KESTREL_DEFINE_RECORD_EQUALITY(LiveAccess::Target, KESTREL_FIELD(key), KESTREL_FIELD(name), KESTREL_FIELD(device),
                               KESTREL_FIELD(connection))

KESTREL_DEFINE_RECORD_EQUALITY(LiveAccess::Request, KESTREL_FIELD(id), KESTREL_FIELD(agent), KESTREL_FIELD(target),
                               KESTREL_FIELD(asked), KESTREL_FIELD(resumes))

void LiveAccess::Target::encodeJSON(JSONWriter& writer) const { TargetForm{key, name, device}.encodeJSON(writer); }

// A decoded Target never carries a connection, and equality compares the connection, so a Target
// with one differs from its own round trip.
LiveAccess::Target LiveAccess::Target::decodeJSON(const JSONNode& node) {
  TargetForm form = TargetForm::decodeJSON(node);
  return Target{std::move(form.key), std::move(form.name), std::move(form.device), std::nullopt};
}

namespace {

// Separates the agent key from the project key in a grant id.
constexpr char unitSeparator = '\x1F';

// Seconds from `t` to `now`; negative for a date in the future. Computed in
// doubles so that no pair of dates can overflow.
double age(Date t, Date now) {
  // Converts microsecond counts to seconds: two dates 1,500,000 µs apart give 1.5.
  return (static_cast<double>(now.microsecondsSince1970) - static_cast<double>(t.microsecondsSince1970)) / 1e6;
}

// `seconds` after `t`, saturating at the ends of the range.
Date after(Date t, double seconds) {
  // Rounds to whole microseconds, then clamps: a sum past the int64 range yields the largest or
  // smallest Date instead of wrapping.
  const auto delta = static_cast<std::int64_t>(std::llround(seconds * 1e6));
  std::int64_t result = 0;
  if (__builtin_add_overflow(t.microsecondsSince1970, delta, &result)) {
    result = delta > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return Date::fromMicroseconds(result);
}

// Keys are texts a client chose; like every other text of the system they
// match by canonical equivalence.
bool sameKey(std::string_view a, std::string_view b) { return UnicodeText::canonicallyEqual(a, b); }

struct NameRow {
  std::string_view fragment;
  std::string_view name;
};

// Matched against the lowered key in table order and the first hit wins, so a longer fragment must
// come before any shorter one it contains.
constexpr std::array<NameRow, 18> knownAgentNames = {{
    {"claude-code", "Claude Code"},
    {"claude code", "Claude Code"},
    {"claude-ai", "Claude"},
    {"claude desktop", "Claude"},
    {"claude", "Claude"},
    {"codex", "Codex"},
    {"cursor", "Cursor"},
    {"visual studio code", "VS Code"},
    {"vscode", "VS Code"},
    {"vs code", "VS Code"},
    {"windsurf", "Windsurf"},
    {"zed", "Zed"},
    {"qwen", "Qwen Code"},
    {"opencode", "opencode"},
    {"goose", "Goose"},
    {"lm studio", "LM Studio"},
    {"lmstudio", "LM Studio"},
    {"gemini", "Gemini CLI"},
}};

// Far beyond any sensible wait, and far enough from the limits of the steady
// clock's nanosecond count that adding it cannot overflow.
constexpr double longestWait = 1e9;

}  // namespace

// ---- records ----

LiveAccess::Agent LiveAccess::Agent::fromClientName(const std::optional<std::string>& clientName) {
  // A missing, blank or all-white-space name maps to one shared agent.
  const std::string scrubbed = UnicodeText::scrubbedUTF8(clientName.value_or(""));
  const std::string_view trimmed = UnicodeText::trimmedWhiteSpace(scrubbed);
  if (trimmed.empty()) return Agent{"agent", "Your agent"};
  const std::string lowered = UnicodeText::lowercased(trimmed);
  // The key is the lowercased first 60 graphemes, and the fragment search runs on it, so a
  // fragment past that point is not seen. A name outside the table keeps its own case, cut to 40
  // graphemes.
  Agent agent{std::string(UnicodeText::graphemePrefix(lowered, 60)), ""};
  for (const NameRow& row : knownAgentNames) {
    if (agent.key.find(row.fragment) != std::string::npos) {
      agent.name = std::string(row.name);
      return agent;
    }
  }
  agent.name = std::string(UnicodeText::graphemePrefix(trimmed, 40));
  return agent;
}

std::optional<AgentClient> LiveAccess::Agent::client() const {
  // Maps the display name back to an AgentClient case; a name that matches no case's displayName
  // gives none.
  for (AgentClient candidate : allCases<AgentClient>()) {
    if (displayName(candidate) == name) return candidate;
  }
  return std::nullopt;
}

std::string LiveAccess::Grant::id() const { return agent.key + unitSeparator + project.key; }

// ---- the policy ----

LiveAccess::LiveAccess(std::vector<Grant> grants, Clock clock)
    : clock_(std::move(clock)), grantList_(std::move(grants)) {}

const LiveAccess::Held* LiveAccess::holdOf(const std::string& agentKey) const {
  // Holds are stored under the NFC form of the key, so differently normalized spellings of one key
  // find the same hold.
  const auto found = held_.find(UnicodeText::nfc(agentKey));
  return found == held_.end() ? nullptr : &found->second;
}

bool LiveAccess::isActive(const Session& session, Date now) const {
  // Active means approved, driving, and a command less than activeWindow seconds ago.
  return session.approved && session.drivingSince && session.lastCommand && age(*session.lastCommand, now) < activeWindow;
}

void LiveAccess::changed() const {
  // With no onChange set, changes go unreported.
  if (onChange) onChange();
}

void LiveAccess::reportExpired(const std::vector<Request>& expired) const {
  if (!onAnswered) return;
  // A nullopt choice marks a request that ended without an answer.
  for (const Request& request : expired) onAnswered(request, std::nullopt);
}

// The caller holds mutex_. Drops and returns questions at least pendingLifetime old, so they can
// be reported after unlock. A driving session that lost approval or went activeWindow without a
// command stops driving, and the end is recorded as idle.
std::vector<LiveAccess::Request> LiveAccess::pruneExpiredRequests(Date now, bool& changed) {
  std::vector<Request> dropped;
  for (auto question = open_.begin(); question != open_.end();) {
    if (age(question->request.asked, now) < pendingLifetime) {
      ++question;
      continue;
    }
    dropped.push_back(std::move(question->request));
    question = open_.erase(question);
    changed = true;
  }
  for (auto& [key, session] : sessions_) {
    if (!session.drivingSince) continue;
    if (session.approved && session.lastCommand && age(*session.lastCommand, now) < activeWindow) continue;
    session.drivingSince.reset();
    session.lastCommand.reset();
    changed = true;
    ended_ = EndReason::idle;
  }
  return dropped;
}

LiveAccess::Decision LiveAccess::evaluate(const std::string& sessionKey, const std::optional<std::string>& client,
                                          const std::optional<Target>& target, double wait) {
  const Agent agent = Agent::fromClientName(client);
  std::optional<Request> created;
  bool didChange = false;
  std::vector<Request> expired;

  // Everything up to the question is decided under one lock; the callbacks
  // of every early answer run after it is released.
  const auto decided = [&]() -> std::optional<Decision> {
    // The clock is read under the lock, so every check in one call sees the same now.
    std::lock_guard lock(mutex_);
    const Date now = clock_();
    expired = pruneExpiredRequests(now, didChange);

    auto found = sessions_.find(sessionKey);
    // Works on a copy and writes it back through store on every return, so this call's agent is
    // recorded even when the answer is no.
    Session session = found != sessions_.end() ? found->second : Session{};
    session.agent = agent;
    const auto store = [&] { sessions_.insert_or_assign(sessionKey, session); };

    // Fast path: an approval last used less than `idle` seconds ago is renewed without looking at
    // grants or questions, and driving restarts if it had stopped.
    if (session.approved && session.lastCall && age(*session.lastCall, now) < idle) {
      if (!session.drivingSince) {
        session.drivingSince = now;
        didChange = true;
      }
      session.lastCall = now;
      session.lastCommand = now;
      store();
      return Decision::allowed();
    }
    // Past that window the approval lapses and must be earned again below.
    session.approved = false;

    if (!target) {
      store();
      return Decision::noApp();
    }

    // A hold younger than stopCooldown refuses the call and names the stop's source.
    const Held* hold = holdOf(agent.key);
    if (hold && age(hold->at, now) < stopCooldown) {
      store();
      return Decision::stopped(hold->source);
    }

    // A hold past its cooldown still bypasses the grants: the developer took
    // over, so only a fresh answer lets this agent back in.
    if (!hold) {
      const auto grant = std::find_if(grantList_.begin(), grantList_.end(), [&](const Grant& g) {
        return sameKey(g.agent.key, agent.key) && sameKey(g.project.key, target->key);
      });
      if (grant != grantList_.end()) {
        session.approved = true;
        session.viaGrant = grant->id();
        session.denied = false;
        session.lastCall = now;
        session.lastCommand = now;
        session.drivingSince = now;
        store();
        didChange = true;
        return Decision::allowed();
      }
    }

    // A remembered denial is checked only after grants, so an always grant added later still lets
    // this session in.
    if (session.denied) {
      store();
      return Decision::denied();
    }

    const auto question = std::find_if(open_.begin(), open_.end(), [&](const OpenQuestion& q) {
      return sameKey(q.request.agent.key, agent.key) && sameKey(q.request.target.key, target->key);
    });
    // There is one question per agent and target; a second session joins the existing question and
    // is answered with it.
    if (question != open_.end()) {
      question->sessions.insert(sessionKey);
    } else {
      // resumes is true when the agent has a hold, which here is past its cooldown.
      created = Request{UUID::random(), agent, *target, now, hold != nullptr};
      open_.push_back(OpenQuestion{*created, {sessionKey}});
      didChange = true;
    }
    store();
    return std::nullopt;
  }();

  // onRequest fires before the wait, so the question exists while this call blocks; expired
  // requests are reported only after the wait ends.
  if (created && onRequest) onRequest(*created);
  if (didChange) changed();
  Decision result = decided ? *decided : awaitAnswer(sessionKey, wait);
  reportExpired(expired);
  return result;
}

LiveAccess::Decision LiveAccess::awaitAnswer(const std::string& sessionKey, double wait) {
  // NaN fails this test too.
  if (!(wait > 0)) return Decision::waiting();
  // A monotonic deadline: setting the wall clock must not stretch the wait.
  const auto span = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(std::min(wait, longestWait)));
  const auto deadline = std::chrono::steady_clock::now() + span;

  bool startedDriving = false;
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      const auto found = sessions_.find(sessionKey);
      // The session was ended, or everything was revoked, while this call waited.
      if (found == sessions_.end()) return Decision::denied();
      Session& session = found->second;
      // answer() sets approval but leaves driving to the waiter, which stamps the times and
      // reports a start of driving after unlocking.
      if (session.approved) {
        const Date t = clock_();
        startedDriving = !session.drivingSince;
        if (startedDriving) session.drivingSince = t;
        session.lastCall = t;
        session.lastCommand = t;
        break;
      }
      if (session.denied) return Decision::denied();
      // A spurious wakeup or an unrelated notify loops back and rechecks the session.
      if (cond_.wait_until(lock, deadline) == std::cv_status::timeout) return Decision::waiting();
    }
  }
  if (startedDriving) changed();
  return Decision::allowed();
}

void LiveAccess::answer(const std::string& requestID, Choice choice) {
  Request request;
  std::vector<Grant> grantsAfter;
  {
    std::lock_guard lock(mutex_);
    const auto question =
        std::find_if(open_.begin(), open_.end(), [&](const OpenQuestion& q) { return q.request.id == requestID; });
    // An unknown id, e.g. one already answered or expired, is ignored.
    if (question == open_.end()) return;
    OpenQuestion entry = std::move(*question);
    open_.erase(question);
    request = entry.request;

    const Date now = clock_();
    const Grant grant{request.agent, request.target, now};
    // Sessions that ended since joining the question are skipped.
    for (const std::string& key : entry.sessions) {
      const auto found = sessions_.find(key);
      if (found == sessions_.end()) continue;
      Session& session = found->second;
      if (choice == Choice::deny) {
        session.approved = false;
        session.denied = true;
        continue;
      }
      session.approved = true;
      session.denied = false;
      session.lastCall = now;
      // Only always ties the session to the grant, so that revoking the grant later stops it; once
      // approves without that link.
      session.viaGrant = choice == Choice::always ? std::optional<std::string>(grant.id()) : std::nullopt;
    }

    // Any approval lifts the agent's hold, so later evaluate calls consult grants again.
    if (choice != Choice::deny) held_.erase(UnicodeText::nfc(request.agent.key));

    if (choice == Choice::always) {
      const std::string id = grant.id();
      const auto existing =
          std::find_if(grantList_.begin(), grantList_.end(), [&](const Grant& g) { return sameKey(g.id(), id); });
      // A grant with the same id, compared canonically, is replaced with the new time rather than
      // duplicated.
      if (existing != grantList_.end()) {
        *existing = grant;
      } else {
        grantList_.push_back(grant);
      }
      // Copied under the lock, so the callback sees the list as of this answer.
      grantsAfter = grantList_;
    }
    cond_.notify_all();
  }
  if (onAnswered) onAnswered(request, choice);
  if (choice == Choice::always && onGrantsChanged) onGrantsChanged(grantsAfter);
  changed();
}

// Withdraws every approval and holds each distinct agent for stopCooldown with the given source;
// ended_ changes only when an agent was stopped.
std::vector<LiveAccess::Agent> LiveAccess::stop(Source source) {
  std::vector<Agent> stoppedAgents;
  {
    std::lock_guard lock(mutex_);
    const Date now = clock_();
    for (auto& [key, session] : sessions_) {
      if (!session.approved) continue;
      if (std::find(stoppedAgents.begin(), stoppedAgents.end(), session.agent) == stoppedAgents.end()) {
        stoppedAgents.push_back(session.agent);
      }
      session.approved = false;
      session.viaGrant.reset();
      session.drivingSince.reset();
      session.lastCommand.reset();
    }
    if (!stoppedAgents.empty()) {
      for (const Agent& agent : stoppedAgents) held_.insert_or_assign(UnicodeText::nfc(agent.key), Held{source, now});
      ended_ = EndReason::stopped;
    }
    cond_.notify_all();
  }
  if (!stoppedAgents.empty()) changed();
  return stoppedAgents;
}

// Ends driving but keeps approval, so the session's next call within `idle` is allowed at once.
void LiveAccess::finishDriving(const std::string& sessionKey) {
  {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(sessionKey);
    if (found == sessions_.end() || !found->second.drivingSince) return;
    found->second.drivingSince.reset();
    found->second.lastCommand.reset();
    ended_ = EndReason::done;
  }
  changed();
}

void LiveAccess::endSession(const std::string& sessionKey) {
  bool wasDriving = false;
  std::vector<Request> dropped;
  {
    std::lock_guard lock(mutex_);
    const auto found = sessions_.find(sessionKey);
    if (found != sessions_.end()) {
      wasDriving = found->second.drivingSince.has_value();
      sessions_.erase(found);
    }
    for (auto question = open_.begin(); question != open_.end();) {
      // Keeps a question this session was not part of, or one that still has other sessions. A
      // question left with none is dropped and reported as expired.
      if (question->sessions.erase(sessionKey) == 0 || !question->sessions.empty()) {
        ++question;
        continue;
      }
      dropped.push_back(std::move(question->request));
      question = open_.erase(question);
    }
    // A call of this session waiting for an answer now ends with `denied`.
    cond_.notify_all();
  }
  reportExpired(dropped);
  if (wasDriving || !dropped.empty()) changed();
}

// Clears sessions, questions and holds, but leaves the grant list alone.
void LiveAccess::revokeAll() {
  bool hadAny = false;
  std::vector<Request> dropped;
  {
    std::lock_guard lock(mutex_);
    hadAny = !sessions_.empty() || !open_.empty() || !held_.empty();
    for (OpenQuestion& question : open_) dropped.push_back(std::move(question.request));
    sessions_.clear();
    open_.clear();
    held_.clear();
    ended_ = EndReason::off;
    cond_.notify_all();
  }
  reportExpired(dropped);
  if (hadAny) changed();
}

void LiveAccess::revoke(const std::string& grantID) {
  std::vector<Grant> grantsAfter;
  {
    std::lock_guard lock(mutex_);
    const auto grant =
        std::find_if(grantList_.begin(), grantList_.end(), [&](const Grant& g) { return sameKey(g.id(), grantID); });
    // An unknown id changes nothing and fires no callbacks.
    if (grant == grantList_.end()) return;
    // Sessions remember the id the grant had, which may differ from the
    // argument in normalization only.
    const std::string id = grant->id();
    grantList_.erase(grant);
    for (auto& [key, session] : sessions_) {
      if (!session.viaGrant || !sameKey(*session.viaGrant, id)) continue;
      session.approved = false;
      session.viaGrant.reset();
      session.drivingSince.reset();
      session.lastCommand.reset();
      // ended_ becomes stopped only if some session was using the grant.
      ended_ = EndReason::stopped;
    }
    grantsAfter = grantList_;
  }
  if (onGrantsChanged) onGrantsChanged(grantsAfter);
  changed();
}

void LiveAccess::revokeAllGrants() {
  // Iterates a copy from grants(), since each revoke erases from grantList_. Each revoke locks
  // separately and fires its own callbacks.
  for (const Grant& grant : grants()) revoke(grant.id());
}

std::vector<LiveAccess::Request> LiveAccess::pending() {
  bool didChange = false;
  std::vector<Request> expired;
  std::vector<Request> requests;
  {
    std::lock_guard lock(mutex_);
    expired = pruneExpiredRequests(clock_(), didChange);
    for (const OpenQuestion& question : open_) requests.push_back(question.request);
  }
  // Oldest first; the sort is stable, so requests asked at the same time keep their open order.
  std::stable_sort(requests.begin(), requests.end(),
                   [](const Request& a, const Request& b) { return a.asked < b.asked; });
  reportExpired(expired);
  if (didChange) changed();
  return requests;
}

void LiveAccess::refresh() {
  bool didChange = false;
  std::vector<Request> expired;
  {
    std::lock_guard lock(mutex_);
    expired = pruneExpiredRequests(clock_(), didChange);
  }
  reportExpired(expired);
  if (didChange) changed();
}

std::vector<LiveAccess::Grant> LiveAccess::grants() const {
  std::vector<Grant> list;
  {
    std::lock_guard lock(mutex_);
    list = grantList_;
  }
  // Newest grant first.
  std::stable_sort(list.begin(), list.end(), [](const Grant& a, const Grant& b) { return a.since > b.since; });
  return list;
}

std::vector<LiveAccess::Agent> LiveAccess::activeAgents() const {
  std::vector<Agent> agents;
  {
    std::lock_guard lock(mutex_);
    const Date now = clock_();
    for (const auto& [key, session] : sessions_) {
      if (!isActive(session, now)) continue;
      if (std::find(agents.begin(), agents.end(), session.agent) == agents.end()) agents.push_back(session.agent);
    }
  }
  // Distinct agents, sorted by name.
  std::stable_sort(agents.begin(), agents.end(), [](const Agent& a, const Agent& b) { return a.name < b.name; });
  return agents;
}

std::vector<LiveAccess::StoppedAgent> LiveAccess::stopped() const {
  std::vector<StoppedAgent> result;
  std::lock_guard lock(mutex_);
  const Date now = clock_();
  for (const auto& [key, hold] : held_) {
    // The name is rebuilt from the stored key, which is lowercased, so a name outside the table
    // shows in lower case. Holds past their cooldown stay stored but are not listed.
    if (age(hold.at, now) < stopCooldown) result.push_back({Agent::fromClientName(key).name, hold.source});
  }
  return result;
}

// The earliest moment some state lapses, so a caller knows when a refresh would change something.
// Holds already past are skipped, while questions count even when already due.
std::optional<Date> LiveAccess::nextExpiry() const {
  std::optional<Date> earliest;
  const auto consider = [&](Date candidate) {
    if (!earliest || candidate < *earliest) earliest = candidate;
  };
  std::lock_guard lock(mutex_);
  const Date now = clock_();
  for (const auto& [key, session] : sessions_) {
    if (isActive(session, now)) consider(after(*session.lastCommand, activeWindow));
  }
  for (const auto& [key, hold] : held_) {
    const Date end = after(hold.at, stopCooldown);
    if (end > now) consider(end);
  }
  for (const OpenQuestion& question : open_) consider(after(question.request.asked, pendingLifetime));
  return earliest;
}

LiveAccess::EndReason LiveAccess::lastEnded() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

}  // namespace Kestrel
