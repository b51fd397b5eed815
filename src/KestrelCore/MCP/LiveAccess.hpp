#pragma once
// Whether an agent may drive the running app on a phone right now. The host
// creates one of these, shows the developer the questions it raises and hands
// back the answers, the developer's take-overs and the end of MCP sessions;
// the live gate asks it before every live tool call. Nothing happens by timer
// in here: time-based changes take effect at the next evaluate, `pending` or
// refresh, and nextExpiry tells the host when to call refresh.
//
// Every operation is safe from any thread. Callbacks always run after the lock
// is released, so a callback may call back in (the host may answer from
// inside onRequest).

#include <array>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "KestrelCore/Agents/AgentClient.hpp"
#include "KestrelProtocol/Support/Date.hpp"
#include "KestrelProtocol/Support/EnumText.hpp"
#include "KestrelProtocol/Support/Record.hpp"

namespace Kestrel {

class LiveAccess final {
 public:
  // Seconds. "Under" a limit always means strictly less.
  static constexpr double idle = 1800;            // an approval lapses this long after its last allowed call
  static constexpr double activeWindow = 30;      // driving ends this long after the last command
  static constexpr double pendingLifetime = 300;  // a question expires this long after it was asked
  static constexpr double stopCooldown = 10;      // after a take-over, calls are told "stopped" this long

  // The agent behind an MCP session.
  struct Agent {
    std::string key;   // the client name trimmed, lower-cased, at most 60 characters
    std::string name;  // as the developer reads it

    // "agent" / "Your agent" when the client gave no name.
    static Agent fromClientName(const std::optional<std::string>& clientName);
    // The known agent whose display name is exactly `name`.
    std::optional<AgentClient> client() const;

    KESTREL_RECORD(Agent)
  };

  // The app a live tool would drive, and on which phone. The connection id is
  // never written to JSON: it means nothing once the phone reconnects.
  struct Target {
    std::string key;  // matches grants and open questions
    std::string name;
    std::optional<std::string> device;
    std::optional<std::string> connection;

    KESTREL_RECORD(Target)
  };

  // This agent may drive this app without asking. Only the project's key
  // takes part in matching.
  struct Grant {
    Agent agent;
    Target project;
    Date since;

    // The two keys joined by U+001F, which no key holds in practice, so
    // punctuation inside keys cannot make two pairs share an id.
    std::string id() const;

    KESTREL_RECORD(Grant)
  };

  // One question to the developer. No JSON form: the host gets it as a value.
  struct Request {
    std::string id;  // a UUID; the host answers with it
    Agent agent;
    Target target;  // as the first asking call gave it
    Date asked;
    bool resumes = false;  // the developer had stopped this agent before

    bool operator==(const Request& other) const;
    std::size_t hashValue() const;
  };

  enum class Choice { session, always, deny };
  enum class Source { mac, phone };
  enum class EndReason { stopped, done, idle, off };

  struct Decision {
    enum class Kind { stopped, allowed, denied, waiting, noApp };

    Kind kind = Kind::waiting;
    std::optional<Source> source;  // where the developer took over; only with `stopped`

    static Decision stopped(Source from) { return {Kind::stopped, from}; }
    static Decision allowed() { return {Kind::allowed, std::nullopt}; }
    static Decision denied() { return {Kind::denied, std::nullopt}; }
    static Decision waiting() { return {Kind::waiting, std::nullopt}; }
    static Decision noApp() { return {Kind::noApp, std::nullopt}; }

    bool operator==(const Decision&) const = default;
  };

  struct StoppedAgent {
    std::string agent;  // display name
    Source source;

    bool operator==(const StoppedAgent&) const = default;
  };

  using Clock = std::function<Date()>;

  LiveAccess(std::vector<Grant> grants, Clock clock);
  LiveAccess(const LiveAccess&) = delete;
  LiveAccess& operator=(const LiveAccess&) = delete;

  // Set once, before any other call; read without the lock.
  std::function<void()> onChange;
  std::function<void(const Request&)> onRequest;
  std::function<void(const std::vector<Grant>&)> onGrantsChanged;
  // With no choice when the question vanished unanswered.
  std::function<void(const Request&, std::optional<Choice>)> onAnswered;

  // Answers at once when it can; otherwise raises (or joins) a question and
  // blocks up to `wait` seconds for the answer. A wait that is not positive
  // returns `waiting` at once.
  Decision evaluate(const std::string& session, const std::optional<std::string>& client,
                    const std::optional<Target>& target, double wait);
  // An id that is not open changes nothing.
  void answer(const std::string& requestID, Choice choice);
  // Returns the distinct agents stopped.
  std::vector<Agent> stop(Source source);
  void finishDriving(const std::string& session);
  void endSession(const std::string& session);
  // Live control switched off; the always-allow list survives.
  void revokeAll();
  void revoke(const std::string& grantID);
  void revokeAllGrants();

  // Oldest first.
  std::vector<Request> pending();
  // Newest first.
  std::vector<Grant> grants() const;
  // Sorted by name.
  std::vector<Agent> activeAgents() const;
  // Agents inside their take-over cooldown.
  std::vector<StoppedAgent> stopped() const;
  // The earliest moment the state changes by time alone.
  std::optional<Date> nextExpiry() const;
  void refresh();
  EndReason lastEnded() const;

 private:
  struct Session {
    Agent agent;
    bool approved = false;
    std::optional<std::string> viaGrant;
    std::optional<Date> lastCall;
    std::optional<Date> drivingSince;  // set only together with lastCommand
    std::optional<Date> lastCommand;
    bool denied = false;
  };

  struct Held {
    Source source;
    Date at;
  };

  struct OpenQuestion {
    Request request;
    std::set<std::string> sessions;  // never empty
  };

  std::vector<Request> pruneExpiredRequests(Date now, bool& changed);
  Decision awaitAnswer(const std::string& session, double wait);
  const Held* holdOf(const std::string& agentKey) const;
  bool isActive(const Session& session, Date now) const;
  void reportExpired(const std::vector<Request>& expired) const;
  void changed() const;

  mutable std::mutex mutex_;
  std::condition_variable cond_;
  Clock clock_;
  std::map<std::string, Session> sessions_;
  std::vector<OpenQuestion> open_;  // in the order asked
  std::vector<Grant> grantList_;
  std::map<std::string, Held> held_;  // by the agent key in NFC
  EndReason ended_ = EndReason::idle;
};

template <>
struct EnumText<LiveAccess::Choice> {
  static constexpr std::string_view typeName = "Choice";
  static constexpr std::array<std::string_view, 3> raw = {"session", "always", "deny"};
};

template <>
struct EnumText<LiveAccess::Source> {
  static constexpr std::string_view typeName = "Source";
  static constexpr std::array<std::string_view, 2> raw = {"mac", "phone"};
};

template <>
struct EnumText<LiveAccess::EndReason> {
  static constexpr std::string_view typeName = "EndReason";
  static constexpr std::array<std::string_view, 4> raw = {"stopped", "done", "idle", "off"};
};

}  // namespace Kestrel

template <>
struct std::hash<Kestrel::LiveAccess::Request> {
  std::size_t operator()(const Kestrel::LiveAccess::Request& value) const { return value.hashValue(); }
};
